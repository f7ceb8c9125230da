import { fireEvent } from "@solidjs/testing-library";

/** jsdom has no ResizeObserver; the select lists only need one that observes nothing. */
export function stubResizeObserver(): void {
  globalThis.ResizeObserver ??= class {
    observe(): void {}
    unobserve(): void {}
    disconnect(): void {}
  } as unknown as typeof ResizeObserver;
}

/** Lets the floating list mount and position (zero-delay timeouts and animation frames). */
export const settle = async (): Promise<void> => {
  for (let i = 0; i < 4; i++) await new Promise((resolve) => setTimeout(resolve, 20));
};

export const optionTexts = (): string[] =>
  Array.from(document.querySelectorAll('[role="option"]'), (option) => option.textContent ?? "");

export const optionNamed = (text: string): Element => {
  const found = Array.from(document.querySelectorAll('[role="option"]')).find((o) => o.textContent === text);
  if (!found) throw new Error(`no option ${text}`);
  return found;
};

/** The text of the option that the anchor names as active. */
export const activeOptionText = (anchor: Element): string | null => {
  const id = anchor.getAttribute("aria-activedescendant");
  return id ? (document.getElementById(id)?.textContent ?? null) : null;
};

export const pressKey = (element: Element, key: string): boolean => fireEvent.keyDown(element, { key });

/** Types a text into a search field as one input event. */
export function typeText(field: HTMLInputElement, text: string): void {
  field.value = text;
  fireEvent.input(field);
}

/** Opens a select's list with a click and lets it render; returns the option texts. */
export async function openList(anchor: HTMLElement): Promise<string[]> {
  fireEvent.click(anchor);
  await settle();
  return optionTexts();
}

/** Types a query into a search select and returns the options found. */
export async function searchFor(field: HTMLInputElement, text: string): Promise<string[]> {
  typeText(field, text);
  await settle();
  return optionTexts();
}
