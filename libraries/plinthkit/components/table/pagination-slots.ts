export type PaginationSize = "large" | "medium" | "small" | "extra-small";
/** A page number (1-based) or an ellipsis. */
export type PaginationSlot = number | "ellipsis";

export function paginationSize(width: number, buttonWidth: number): PaginationSize {
  const b = buttonWidth + 4;
  if (width >= 8 + 11 * b) return "large";
  if (width >= 8 + 9 * b) return "medium";
  if (width >= 8 + 7 * b) return "small";
  return "extra-small";
}

const range = (from: number, to: number): number[] =>
  Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** The page slots between the previous and next buttons; `current` is 1-based. */
export function paginationSlots(current: number, count: number, size: PaginationSize): PaginationSlot[] {
  const c = current;
  const n = count;
  if (size === "extra-small") {
    if (n <= 3) return range(1, n);
    if (c <= 2) return [1, 2, "ellipsis"];
    if (c >= n - 1) return ["ellipsis", n - 1, n];
    return ["ellipsis", c, "ellipsis"];
  }
  const s = size === "large" ? 2 : size === "medium" ? 1 : 0;
  const t = 2 * s + 5;
  if (n <= t) return range(1, n);
  if (c <= s + 3) return [...range(1, t - 2), "ellipsis", n];
  if (c >= n - s - 2) return [1, "ellipsis", ...range(n - t + 3, n)];
  return [1, "ellipsis", ...range(c - s, c + s), "ellipsis", n];
}

/** A finite count floored and at least 0, otherwise 0. */
export function pageCountOf(value: number): number {
  return Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0;
}
