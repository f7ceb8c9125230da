/** Rounds a length in CSS pixels to the nearest device pixel, so that edges stay sharp. */
export function roundByDpr(x: number): number {
  const dpr = globalThis.devicePixelRatio || 1;
  return Math.round(x * dpr) / dpr;
}
