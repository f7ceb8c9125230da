// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseDuration, readAnimationSpeed, animationSpeedFast } from "../animation-speed";
import { roundByDpr } from "../round-by-dpr";

function preferReducedMotion(reduce: boolean): void {
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: reduce && query.includes("reduce") }));
}

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.removeAttribute("style");
});

describe("readAnimationSpeed", () => {
  it.each([
    ["0.3s", 300],
    [".15s", 150],
    ["150ms", 150],
    [" 500 ", 500],
    ["1.5S", 1500],
    ["-2s", 0],
    ["fast", 0],
    ["", 0],
    ["3px", 0],
  ])("reads %j as %d ms", (text, ms) => {
    expect(parseDuration(text)).toBe(ms);
  });

  it("reads the computed property, and 0 under reduced motion", () => {
    document.body.style.setProperty("--animation-speed-fast", "0.3s");
    preferReducedMotion(false);
    expect(readAnimationSpeed("--animation-speed-fast")).toBe(300);
    expect(animationSpeedFast(document.body)).toBe(300);
    preferReducedMotion(true);
    expect(readAnimationSpeed("--animation-speed-fast")).toBe(0);
  });
});

describe("roundByDpr", () => {
  it.each([
    [1, 10.4, 10],
    [2, 10.3, 10.5],
    [1.5, 1, 4 / 3],
  ])("at ratio %d rounds %d to %d", (ratio, x, expected) => {
    vi.stubGlobal("devicePixelRatio", ratio);
    expect(roundByDpr(x)).toBeCloseTo(expected, 10);
  });
});

describe("observeResize", () => {
  type Callback = (entries: Partial<ResizeObserverEntry>[]) => void;
  let fire: Callback = () => undefined;
  const observed = new Set<Element>();

  beforeEach(() => {
    vi.resetModules();
    vi.useFakeTimers();
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: Callback) {
          fire = callback;
        }
        observe(el: Element) {
          observed.add(el);
        }
        unobserve(el: Element) {
          observed.delete(el);
        }
      },
    );
  });
  afterEach(() => void vi.useRealTimers());

  it("delivers the latest entry once per frame and unobserves with the last subscriber", async () => {
    const { observeResize } = await import("../observers");
    const el = document.createElement("div");
    const a = vi.fn();
    const b = vi.fn();
    const subA = observeResize(el, a);
    const subB = observeResize(el, b);
    fire([{ target: el, contentRect: { height: 1 } as DOMRectReadOnly }]);
    fire([{ target: el, contentRect: { height: 2 } as DOMRectReadOnly }]);
    subB.unsubscribe();
    vi.advanceTimersToNextFrame();
    expect(a).toHaveBeenCalledTimes(1);
    expect(a.mock.calls[0]?.[0].contentRect.height).toBe(2);
    expect(b).not.toHaveBeenCalled();
    expect(observed.has(el)).toBe(true);
    subA.unsubscribe();
    expect(observed.has(el)).toBe(false);
  });

  it("remToPx starts at 16 and follows the probe", async () => {
    const { remToPx } = await import("../remToPx");
    const rem = remToPx();
    expect(rem()).toBe(16);
    const probe = [...observed].at(-1);
    expect(probe?.parentNode).toBe(document.body);
    expect(remToPx()).toBe(rem);
    fire([{ target: probe, contentRect: { height: 20 } as DOMRectReadOnly }]);
    vi.advanceTimersToNextFrame();
    expect(rem()).toBe(20);
  });
});
