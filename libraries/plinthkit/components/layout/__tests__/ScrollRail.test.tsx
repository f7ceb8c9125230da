// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import type { JSX } from "solid-js";
import { LocaleProvider } from "../../../locales/LocaleProvider";
import { itITMessages } from "../../../locales/it-IT";
import { ScrollRail, type ScrollRailMeasure } from "../ScrollRail";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";

beforeAll(stubResizeObserver);
afterEach(cleanup);

const frame = (): Promise<void> => new Promise((resolve) => requestAnimationFrame(() => resolve()));

function sized(element: HTMLElement, sizes: Record<string, () => number>): void {
  for (const [name, get] of Object.entries(sizes))
    Object.defineProperty(element, name, { configurable: true, get });
}

describe("ScrollRail", () => {
  it.each([
    [300, 0, { overflow: false, canGoBack: false, canGoForward: false }],
    [900, 0, { overflow: true, canGoBack: false, canGoForward: true }],
    [900, 600, { overflow: true, canGoBack: true, canGoForward: false }],
  ])("with %ipx of content scrolled by %ipx measures %o", async (width, left, expected) => {
    const measures: ScrollRailMeasure[] = [];
    let scrolled: { left?: number } | undefined;
    const view = render(() => (
      <LocaleProvider messages={itITMessages}>
        <ScrollRail
          onMeasure={(m) => measures.push(m)}
          viewportRef={(viewport) => {
            sized(viewport, { scrollWidth: () => width, clientWidth: () => 300, scrollLeft: () => left });
            viewport.scrollBy = ((options: ScrollToOptions) => (scrolled = options)) as never;
          }}
          contentRef={(content) => {
            sized(content, { scrollWidth: () => width });
            sized(content.parentElement?.parentElement as HTMLElement, { clientWidth: () => 300 });
          }}
        >
          <span>tab</span>
        </ScrollRail>
      </LocaleProvider>
    ));
    await frame();
    await frame();
    expect(measures.at(-1)).toEqual(expected);
    const forward = view.queryByRole("button", { name: "Scorri le schede avanti" });
    expect(forward !== null).toBe(expected.overflow);
    if (forward) {
      expect((forward as HTMLButtonElement).disabled).toBe(!expected.canGoForward);
      if (expected.canGoForward) {
        fireEvent.click(forward);
        expect(scrolled?.left).toBe(225);
      }
    }
  });

  // The rail is made inside the provider, so each wrapper takes a function that makes it.
  const english = (rail: () => JSX.Element): JSX.Element => rail();
  const italian = (rail: () => JSX.Element): JSX.Element => (
    <LocaleProvider messages={itITMessages}>{rail()}</LocaleProvider>
  );
  it.each([
    ["the English default", english, ["Scroll tabs backward", "Scroll tabs forward"]],
    ["the Italian catalogue", italian, ["Scorri le schede indietro", "Scorri le schede avanti"]],
  ])("names its arrows from %s", async (_, wrap, names) => {
    const view = render(() =>
      wrap(() => (
        <ScrollRail
          viewportRef={(viewport) =>
            sized(viewport, { scrollWidth: () => 900, clientWidth: () => 300, scrollLeft: () => 300 })
          }
          contentRef={(content) => {
            sized(content, { scrollWidth: () => 900 });
            sized(content.parentElement?.parentElement as HTMLElement, { clientWidth: () => 300 });
          }}
        >
          <span>tab</span>
        </ScrollRail>
      )),
    );
    await frame();
    await frame();
    expect(view.getAllByRole("button").map((button) => button.getAttribute("aria-label"))).toEqual(names);
  });
});
