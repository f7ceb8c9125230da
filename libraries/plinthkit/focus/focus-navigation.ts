const EDITABLE = '[contenteditable]:not([contenteditable="false"])';
const TABBABLE = [
  "a[href]",
  "button",
  'input:not([type="hidden"])',
  "textarea",
  "select",
  "summary",
  "[tabindex]",
  EDITABLE,
].join(",");

interface VisibilityCheck {
  checkVisibility?(options: { checkVisibilityCSS?: boolean; visibilityProperty?: boolean }): boolean;
}

/** Whether the element can take focus and can be seen. */
export function isVisibleFocusable(element: Element): boolean {
  if (element.matches(":disabled") || element.closest("[inert],[hidden]")) return false;
  if (element instanceof HTMLInputElement && element.type === "hidden") return false;
  const check = (element as Element & VisibilityCheck).checkVisibility;
  if (typeof check === "function")
    return check.call(element, { checkVisibilityCSS: true, visibilityProperty: true });
  for (let node: Element | null = element; node; node = node.parentElement) {
    if (node.hasAttribute("inert") || node.hasAttribute("hidden")) return false;
    const style = getComputedStyle(node);
    if (style.display === "none" || style.visibility !== "visible") return false;
  }
  return true;
}

const tabIndexOf = (element: HTMLElement): number =>
  !element.hasAttribute("tabindex") && element.matches(EDITABLE) ? 0 : element.tabIndex;

/** The root's descendants in tab order: positive tab indices ascending, then the rest in document order. */
export function tabbableElements(root: ParentNode): HTMLElement[] {
  const kept = [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter((el) => tabIndexOf(el) >= 0);
  const rank = (el: HTMLElement): number => tabIndexOf(el) || Number.POSITIVE_INFINITY;
  // The sort is stable, so equal indices keep document order.
  return kept.sort((a, b) => (rank(a) === rank(b) ? 0 : rank(a) < rank(b) ? -1 : 1));
}

/** Moves focus to the next visible focusable element that the filter accepts. */
export function focusNextElement(filter: (element: HTMLElement) => boolean, wrap = true): void {
  const candidates = tabbableElements(document.body).filter((el) => isVisibleFocusable(el) && filter(el));
  const at = candidates.indexOf(document.activeElement as HTMLElement);
  const next = at < 0 ? candidates[0] : (candidates[at + 1] ?? (wrap ? candidates[0] : undefined));
  next?.focus();
}
