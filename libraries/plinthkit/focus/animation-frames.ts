/** Runs the callback after `count` animation frames; returns a cancel function. */
export function afterFrames(count: number, callback: () => void): () => void {
  let id = 0;
  let cancelled = false;
  const step = (left: number): void => {
    if (cancelled) return;
    if (left === 0) return callback();
    id = requestAnimationFrame(() => step(left - 1));
  };
  step(count);
  return () => {
    cancelled = true;
    cancelAnimationFrame(id);
  };
}
