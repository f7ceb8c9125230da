// The width the sidebar takes when widened, measured from its buttons' natural content widths.

const px = (value: string): number => {
  const parsed = Number.parseFloat(value);
  return Number.isFinite(parsed) ? parsed : 0;
};

function childWidth(child: Element, copyClass: string): number {
  if (!child.classList.contains(copyClass)) return child.getBoundingClientRect().width;
  // The copy counts as its widest text at natural width, capped by the text's own maximum width.
  let widest = 0;
  for (const text of Array.from(child.children)) {
    const max = Number.parseFloat(getComputedStyle(text).maxWidth);
    const natural = (text as HTMLElement).scrollWidth;
    widest = Math.max(widest, Number.isFinite(max) ? Math.min(natural, max) : natural);
  }
  return widest;
}

/** The width a button needs to show all of its content in one row. */
export function neededButtonWidth(button: HTMLElement, copyClass: string): number {
  const style = getComputedStyle(button);
  const children = Array.from(button.children);
  const gap = px(style.columnGap);
  const content = children.reduce((sum, child) => sum + childWidth(child, copyClass), 0);
  return content + gap * Math.max(0, children.length - 1) + px(style.paddingLeft) + px(style.paddingRight);
}

/** The ceiling of the widest need among the buttons. */
export function sidebarTargetWidth(buttons: readonly HTMLElement[], copyClass: string): number {
  return Math.ceil(buttons.reduce((max, button) => Math.max(max, neededButtonWidth(button, copyClass)), 0));
}
