export const DEFAULT_MIN_COLUMN_WIDTH = 48;
export const KEYBOARD_RESIZE_STEP = 8;

/** The width a drag or key asks for, clamped to the column's bounds and rounded to a whole px. */
export function clampColumnWidth(
  width: number,
  minWidth: number | undefined,
  maxWidth: number | undefined,
): number {
  const low = minWidth ?? DEFAULT_MIN_COLUMN_WIDTH;
  const high = maxWidth ?? Infinity;
  return Math.round(Math.min(Math.max(width, low), Math.max(low, high)));
}

export interface ColumnResizeOptions {
  /** Header cells in display order. */
  readonly headers: () => readonly HTMLElement[];
  readonly bounds: (index: number) => { minWidth?: number; maxWidth?: number };
  readonly apply: (widths: readonly number[] | null) => void;
  readonly current: () => readonly number[] | null;
  readonly commit: (index: number, width: number) => void;
}

/** Pointer and keyboard resizing of one header at a time. */
export function createColumnResizer(options: ColumnResizeOptions) {
  let drag:
    | {
        index: number;
        pointerId: number;
        startX: number;
        start: number[];
        previous: readonly number[] | null;
        widths: number[];
      }
    | undefined;
  let frame = 0;
  const measure = (): number[] => options.headers().map((header) => header.getBoundingClientRect().width);
  const widthFor = (index: number, width: number): number => {
    const { minWidth, maxWidth } = options.bounds(index);
    return clampColumnWidth(width, minWidth, maxWidth);
  };
  const end = (): void => {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    window.removeEventListener("pointermove", onMove);
    window.removeEventListener("pointerup", onUp);
    window.removeEventListener("pointercancel", onCancel);
    drag = undefined;
  };
  const onMove = (event: PointerEvent): void => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    drag.widths[drag.index] = widthFor(
      drag.index,
      (drag.start[drag.index] ?? 0) + event.clientX - drag.startX,
    );
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      if (drag) options.apply([...drag.widths]);
    });
  };
  const onUp = (event: PointerEvent): void => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    onMove(event);
    const { index, widths } = drag;
    end();
    options.apply(widths);
    options.commit(index, widths[index] ?? 0);
  };
  const onCancel = (event: PointerEvent): void => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const previous = drag.previous;
    end();
    options.apply(previous);
  };
  return Object.freeze({
    pointerDown(index: number, event: PointerEvent): void {
      if (event.button !== 0 || drag) return;
      event.preventDefault();
      event.stopPropagation();
      const start = measure();
      drag = {
        index,
        pointerId: event.pointerId,
        startX: event.clientX,
        start,
        previous: options.current(),
        widths: [...start],
      };
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", onUp);
      window.addEventListener("pointercancel", onCancel);
    },
    keyDown(index: number, event: KeyboardEvent): void {
      const step =
        event.key === "ArrowLeft"
          ? -KEYBOARD_RESIZE_STEP
          : event.key === "ArrowRight"
            ? KEYBOARD_RESIZE_STEP
            : 0;
      if (step === 0) return;
      event.preventDefault();
      const widths = [...(options.current() ?? measure())];
      widths[index] = widthFor(index, (widths[index] ?? 0) + step);
      options.apply(widths);
      options.commit(index, widths[index] ?? 0);
    },
    dispose: end,
  });
}
