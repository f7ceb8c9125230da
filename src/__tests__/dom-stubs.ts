/** What jsdom lacks and the frame's components use: a silent ResizeObserver and scrollIntoView. */
export function stubLayoutApis(): void {
  globalThis.ResizeObserver ??= class {
    observe(): void {}
    unobserve(): void {}
    disconnect(): void {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => {};
}
