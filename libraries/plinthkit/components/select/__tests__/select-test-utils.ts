import { fireEvent } from "@solidjs/testing-library";

/** Lets the floating list mount and position (zero-delay timeouts and animation frames). */
export const settle = async (): Promise<void> => {
  for (let i = 0; i < 4; i++) await new Promise((resolve) => setTimeout(resolve, 20));
};

export const key = (element: Element, name: string): boolean => fireEvent.keyDown(element, { key: name });

export const optionTexts = (): string[] =>
  Array.from(document.querySelectorAll('[role="option"]'), (option) => option.textContent ?? "");
