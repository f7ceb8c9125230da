import type { TextTooltipController } from "../display/text-tooltip";

export const DEFAULT_ELLIPSIS_TOOLTIP_DELAY = 3000;
const TOUCH_SLOP_PX = 8;
const SKIPPED = "button, input, select, textarea, a, [contenteditable=''], [contenteditable='true']";

export function ellipsisDelay(value: number | undefined): number {
  if (value === undefined || !Number.isFinite(value)) return DEFAULT_ELLIPSIS_TOOLTIP_DELAY;
  return Math.max(0, value);
}

function overflows(element: Element): boolean {
  return element.scrollWidth - element.clientWidth > 1 || element.scrollHeight - element.clientHeight > 1;
}

/** The clipped text under `target` inside `cell`, or null when nothing is clipped. */
export function clippedText(target: Element, cell: Element): string | null {
  for (let node: Element | null = target; node; node = node === cell ? null : node.parentElement) {
    const text = node.textContent ?? "";
    if (overflows(node) && text.trim() !== "") return text;
  }
  return null;
}

export interface EllipsisTooltipOptions {
  readonly table: HTMLElement;
  readonly controller: TextTooltipController;
  readonly delay: () => number;
  /** Whether a body cell's column takes part. */
  readonly eligible: (cell: HTMLTableCellElement) => boolean;
}

/** Shows the full text of a clipped cell after the pointer rests on it; returns the release. */
export function installEllipsisTooltip(options: EllipsisTooltipOptions): () => void {
  const { table, controller } = options;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let shown = false;
  let touchStart: { x: number; y: number } | undefined;
  let current: { cell: HTMLTableCellElement; target: Element; x: number; y: number } | undefined;

  const cellOf = (target: EventTarget | null): HTMLTableCellElement | null => {
    if (!(target instanceof Element) || !table.contains(target)) return null;
    if (target.closest(SKIPPED)) return null;
    const cell = target.closest("td, th");
    if (!(cell instanceof HTMLTableCellElement) || cell.closest("thead")) return null;
    // A nested table keeps its own cells.
    if (cell.closest("table") !== table.closest("table") && cell.closest("table") !== table) return null;
    const heading = cell.tagName === "TH";
    return heading || options.eligible(cell) ? cell : null;
  };
  const hide = (): void => {
    if (timer) clearTimeout(timer);
    timer = undefined;
    if (shown) controller.hide();
    shown = false;
    current = undefined;
  };
  const tryShow = (target: Element, cell: HTMLTableCellElement, x: number, y: number): void => {
    if (!getSelection()?.isCollapsed && (getSelection()?.toString() ?? "") !== "") return;
    const text = clippedText(target, cell);
    if (text === null) return;
    shown = true;
    controller.showAtPoint(text, x, y, cell);
  };
  const onMove = (event: PointerEvent): void => {
    if (event.pointerType === "touch") return;
    const cell = cellOf(event.target);
    if (cell && current?.cell === cell && event.target instanceof Element) {
      Object.assign(current, { target: event.target, x: event.clientX, y: event.clientY });
      return;
    }
    hide();
    if (!cell || !(event.target instanceof Element)) return;
    const resting = (current = { cell, target: event.target, x: event.clientX, y: event.clientY });
    timer = setTimeout(() => {
      timer = undefined;
      if (current !== resting) return;
      tryShow(resting.target, cell, resting.x, resting.y);
    }, options.delay());
  };
  const onDown = (event: PointerEvent): void => {
    if (event.pointerType === "touch") touchStart = { x: event.clientX, y: event.clientY };
  };
  const onUp = (event: PointerEvent): void => {
    if (event.pointerType !== "touch" || !touchStart) return;
    const moved = Math.hypot(event.clientX - touchStart.x, event.clientY - touchStart.y);
    touchStart = undefined;
    const cell = cellOf(event.target);
    if (moved > TOUCH_SLOP_PX || !cell || !(event.target instanceof Element)) return;
    hide();
    tryShow(event.target, cell, event.clientX, event.clientY);
  };
  const onOutsideDown = (event: PointerEvent): void => {
    if (!(event.target instanceof Node) || !table.contains(event.target)) hide();
  };
  table.addEventListener("pointermove", onMove);
  table.addEventListener("pointerdown", onDown);
  table.addEventListener("pointerup", onUp);
  table.addEventListener("pointerleave", hide);
  table.addEventListener("pointercancel", hide);
  table.addEventListener("wheel", hide, { passive: true });
  document.addEventListener("scroll", hide, { capture: true, passive: true });
  document.addEventListener("pointerdown", onOutsideDown, true);
  return () => {
    hide();
    table.removeEventListener("pointermove", onMove);
    table.removeEventListener("pointerdown", onDown);
    table.removeEventListener("pointerup", onUp);
    table.removeEventListener("pointerleave", hide);
    table.removeEventListener("pointercancel", hide);
    table.removeEventListener("wheel", hide);
    document.removeEventListener("scroll", hide, { capture: true });
    document.removeEventListener("pointerdown", onOutsideDown, true);
  };
}
