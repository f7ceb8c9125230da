import { fireEvent, render } from "@solidjs/testing-library";
import { createComponent, type JSX } from "solid-js";
import { OverlayHost } from "../../overlay/OverlayHost";

/** Lets the floating list mount and position (zero-delay timeouts and animation frames). */
export const settle = async (): Promise<void> => {
  for (let i = 0; i < 4; i++) await new Promise((resolve) => setTimeout(resolve, 20));
};

/** Renders under an overlay host, which draws the selects' lists. */
export const renderInHost = (ui: () => JSX.Element): ReturnType<typeof render> =>
  render(() =>
    createComponent(OverlayHost, {
      get children() {
        return ui();
      },
    }),
  );

export const key = (element: Element, name: string): boolean => fireEvent.keyDown(element, { key: name });

export const optionTexts = (): string[] =>
  Array.from(document.querySelectorAll('[role="option"]'), (option) => option.textContent ?? "");
