// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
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
    ));
    await frame();
    await frame();
    expect(measures.at(-1)).toEqual(expected);
    const forward = view.queryByRole("button", { name: "Scorri avanti" });
    expect(forward !== null).toBe(expected.overflow);
    if (forward) {
      expect((forward as HTMLButtonElement).disabled).toBe(!expected.canGoForward);
      if (expected.canGoForward) {
        fireEvent.click(forward);
        expect(scrolled?.left).toBe(225);
      }
    }
  });
});
