/** The labels of a tab bar; a null entry is a hidden tab. */
export type TabLabels = readonly (string | null)[];

/** The index itself when it points at a shown tab, else the first shown tab (0 when none is shown). */
export function resolveTabIndex(tabs: TabLabels, index: number): number {
  if (Number.isInteger(index) && index >= 0 && index < tabs.length && tabs[index] !== null) return index;
  const first = tabs.findIndex((tab) => tab !== null);
  return first < 0 ? 0 : first;
}

export type TabKey = "ArrowRight" | "ArrowLeft" | "Home" | "End";

export const isTabKey = (key: string): key is TabKey =>
  key === "ArrowRight" || key === "ArrowLeft" || key === "Home" || key === "End";

/** The tab a key moves to from `from`, skipping hidden tabs in the direction of travel; -1 when none is shown. */
export function stepTab(tabs: TabLabels, from: number, key: TabKey): number {
  const count = tabs.length;
  if (count === 0) return -1;
  const forwards = key === "ArrowRight" || key === "Home";
  const start = key === "Home" ? -1 : key === "End" ? count : from;
  for (let step = 1; step <= count; step++) {
    const raw = forwards ? start + step : start - step;
    const index = ((raw % count) + count) % count;
    if (tabs[index] !== null) return index;
  }
  return -1;
}
