// @vitest-environment jsdom
import { createRoot, createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { preventScroll, type PreventScrollOptions } from "../prevent-scroll";

const scrollTo = vi.fn();

beforeEach(() => {
  vi.stubGlobal("scrollTo", scrollTo);
  scrollTo.mockClear();
  vi.stubGlobal("innerWidth", 1000);
  Object.defineProperty(document.documentElement, "clientWidth", { configurable: true, value: 985 });
  document.body.innerHTML =
    '<div id="dialog"><div id="list" style="overflow-y: auto"><p id="row">r</p></div></div>';
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.body.removeAttribute("style");
});

function lock(options: PreventScrollOptions = {}) {
  return createRoot((dispose) => {
    preventScroll({ element: () => document.getElementById("dialog"), ...options });
    return dispose;
  });
}

/** Gives the list a scroll range of 100 px at the given position. */
function listAt(scrollTop: number) {
  const list = document.getElementById("list") as HTMLElement;
  Object.defineProperty(list, "scrollHeight", { configurable: true, value: 300 });
  Object.defineProperty(list, "clientHeight", { configurable: true, value: 200 });
  list.scrollTop = scrollTop;
}

const wheel = (target: Element, deltaY: number, deltaX = 0) => {
  const event = new WheelEvent("wheel", { deltaY, deltaX, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event.defaultPrevented;
};

function touch(type: string, target: Element, points: { x: number; y: number }[]) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "touches", { value: points.map((p) => ({ clientX: p.x, clientY: p.y })) });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("preventScroll", () => {
  it("hides the body's scrollbar without shifting it, and nested locks restore only at the last", () => {
    document.body.style.paddingRight = "4px";
    vi.stubGlobal("scrollX", 0);
    vi.stubGlobal("scrollY", 120);
    const first = lock();
    expect(document.body.style.overflow).toBe("hidden");
    // The DOM may fold the sum; either form adds the scrollbar to the padding.
    expect(document.body.style.paddingRight).toMatch(/^calc\((4px \+ 15px|19px)\)$/);
    expect(document.body.style.getPropertyValue("--scrollbar-width")).toBe("15px");
    const second = lock();
    first();
    expect(document.body.style.overflow).toBe("hidden");
    second();
    expect(document.body.style.overflow).toBe("");
    expect(document.body.style.paddingRight).toBe("4px");
    expect(document.body.style.getPropertyValue("--scrollbar-width")).toBe("");
    expect(scrollTo).toHaveBeenCalledWith(0, 120);
  });

  it("uses the margin in margin mode and leaves no style attribute behind", () => {
    const dispose = lock({ preventScrollbarShiftMode: "margin" });
    expect(document.body.style.marginRight).toMatch(/^calc\(.*\)$/);
    expect(document.body.style.getPropertyValue("--scrollbar-width")).toBe("15px");
    expect(document.body.style.paddingRight).toBe("");
    dispose();
    expect(document.body.hasAttribute("style")).toBe(false);
  });

  it("follows enabled and leaves the body alone without hideScrollbar", () => {
    const [enabled, setEnabled] = createSignal(false);
    const dispose = lock({ enabled, hideScrollbar: false });
    expect(wheel(document.body, 10)).toBe(false);
    setEnabled(true);
    expect(document.body.style.overflow).toBe("");
    expect(wheel(document.body, 10)).toBe(true);
    dispose();
    expect(wheel(document.body, 10)).toBe(false);
  });

  it.each([
    ["down in the middle", 50, 10, false],
    ["down at the end", 100, 10, true],
    ["down within a pixel of the end", 99.5, 10, true],
    ["up at the top", 0, -10, true],
    ["up from the end", 100, -10, false],
  ])("a wheel %s of the list inside the dialog is cancelled: %s", (_, scrollTop, deltaY, cancelled) => {
    listAt(scrollTop);
    const dispose = lock();
    expect(wheel(document.getElementById("row") as Element, deltaY)).toBe(cancelled);
    dispose();
  });

  it("cancels a wheel outside the dialog and a horizontal wheel the list cannot follow", () => {
    listAt(50);
    document.body.insertAdjacentHTML("beforeend", '<p id="behind">x</p>');
    const dispose = lock();
    expect(wheel(document.getElementById("behind") as Element, 10)).toBe(true);
    expect(wheel(document.getElementById("row") as Element, 1, 30)).toBe(true);
    dispose();
  });

  it("only the topmost lock filters", () => {
    listAt(50);
    const outer = lock();
    const inner = createRoot((d) => {
      preventScroll({ element: () => document.getElementById("other") });
      return d;
    });
    document.body.insertAdjacentHTML("beforeend", '<div id="other" style="overflow-y: scroll"></div>');
    expect(wheel(document.getElementById("row") as Element, 10)).toBe(true);
    inner();
    expect(wheel(document.getElementById("row") as Element, 10)).toBe(false);
    outer();
  });

  it("fixes a touch gesture's direction at its first move and blocks pinch zoom unless allowed", () => {
    listAt(100);
    const [pinch, setPinch] = createSignal(false);
    const dispose = lock({ allowPinchZoom: pinch });
    const row = document.getElementById("row") as Element;
    touch("touchstart", row, [{ x: 0, y: 100 }]);
    // Finger moving down scrolls up: the list can go back.
    expect(touch("touchmove", row, [{ x: 0, y: 150 }])).toBe(false);
    expect(touch("touchmove", row, [{ x: 0, y: 50 }])).toBe(false);
    touch("touchstart", row, [{ x: 0, y: 100 }]);
    expect(touch("touchmove", row, [{ x: 0, y: 50 }])).toBe(true);
    const two = [
      { x: 0, y: 0 },
      { x: 10, y: 10 },
    ];
    expect(touch("touchmove", row, two)).toBe(true);
    setPinch(true);
    expect(touch("touchmove", row, two)).toBe(false);
    document.body.insertAdjacentHTML("beforeend", '<input id="range" type="range">');
    expect(touch("touchmove", document.getElementById("range") as Element, [{ x: 0, y: 0 }])).toBe(false);
    dispose();
  });
});
