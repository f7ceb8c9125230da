// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { cleanup, render } from "@solidjs/testing-library";
import { useContext } from "solid-js";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { ScrollArea } from "../ScrollArea";
import { ScrollViewportContext } from "../ScrollViewportContext";

beforeAll(stubResizeObserver);
afterEach(cleanup);

describe("ScrollArea", () => {
  it("joins its viewport to scrollbars, tells its children the viewport and cleans up", () => {
    let read: (() => HTMLElement | undefined) | undefined;
    let viewport: HTMLDivElement | undefined;
    function Capture() {
      read = useContext(ScrollViewportContext);
      return null;
    }
    const view = render(() => (
      <ScrollArea aria-label="Righe" viewportRef={(element) => (viewport = element)}>
        <Capture />
      </ScrollArea>
    ));
    expect(viewport).toBeInstanceOf(HTMLDivElement);
    expect(read?.()).toBe(viewport);
    expect(view.getByRole("region", { name: "Righe" })).toBe(viewport);
    expect(view.getAllByRole("scrollbar", { hidden: true }).map((t) => t.getAttribute("aria-label"))).toEqual(
      ["Scorrimento: Righe", "Scorrimento: Righe"],
    );
    view.unmount();
    expect(document.querySelector("[role=scrollbar]")).toBeNull();
  });
});
