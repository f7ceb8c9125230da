import type { SectionEntry } from "../window-types";

/** Whether an entry shows as active: the current page, or a submenu holding it at any depth. */
export function isSectionActive(
  entry: SectionEntry,
  pages: readonly SectionEntry[],
  currentPage: number,
): boolean {
  if (entry.type === "page") return currentPage >= 0 && pages[currentPage] === entry;
  if (entry.highlightWhenActive === false) return false;
  return (entry.items ?? []).some((item) => isSectionActive(item, pages, currentPage));
}

/** The placement of an open level of the section menu. */
export type SectionMenuPlacement = "right-start" | "right-end";

/** Which item of a level takes the focus once it is placed: a level opened by keyboard. */
export type SectionMenuFocus = "first" | "last";

/** The open submenu at the root of the section menu. */
export interface OpenSubmenu {
  readonly section: SectionEntry;
  readonly element: HTMLElement;
  readonly placement: SectionMenuPlacement;
  /** The rectangle the popup is placed against. */
  readonly reference: { getBoundingClientRect(): DOMRect };
  readonly focus?: SectionMenuFocus | undefined;
}
