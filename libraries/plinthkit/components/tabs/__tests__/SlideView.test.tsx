// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { SlideView } from "../SlideView";

const SPEED = 300;

beforeEach(() => {
  vi.useFakeTimers();
  // The theme's speeds are inherited custom properties, which this document does not cascade.
  const computed = window.getComputedStyle.bind(window);
  vi.spyOn(window, "getComputedStyle").mockImplementation((element) => {
    const style = computed(element);
    return new Proxy(style, {
      get: (target, key) =>
        key === "getPropertyValue"
          ? (name: string) =>
              name === "--animation-speed-medium" ? `${SPEED}ms` : target.getPropertyValue(name)
          : Reflect.get(target, key, target),
    });
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function renderView(start: number, disableAnimation = false) {
  const [current, setCurrent] = createSignal(start);
  const built: number[] = [];
  const onAnimationEnd = vi.fn();
  const pane = (n: number) => () => {
    built.push(n);
    return <p>{`pane ${n}`}</p>;
  };
  render(() => (
    <SlideView current={current()} disableAnimation={disableAnimation} onAnimationEnd={onAnimationEnd}>
      {[pane(0), pane(1), pane(2)]}
    </SlideView>
  ));
  const paneOf = (n: number): HTMLElement =>
    [...document.querySelectorAll("[data-slide-position]")][n] as HTMLElement;
  return { setCurrent, built, onAnimationEnd, paneOf };
}

describe("SlideView", () => {
  it("builds a pane on first display and slides backwards from 2 to 0", async () => {
    const view = renderView(2);
    expect(view.built).toEqual([2]);
    view.setCurrent(0);
    expect(view.built).toEqual([2, 0]);
    expect([view.paneOf(2).dataset.slidePosition, view.paneOf(0).dataset.slidePosition]).toEqual([
      "center",
      "from-left",
    ]);
    await vi.advanceTimersToNextFrame();
    expect([view.paneOf(2).dataset.slidePosition, view.paneOf(0).dataset.slidePosition]).toEqual([
      "out-right",
      "center",
    ]);
    expect(view.paneOf(2).hidden).toBe(false);
    vi.advanceTimersByTime(SPEED);
    expect(view.paneOf(2).hidden).toBe(true);
    expect(view.onAnimationEnd).toHaveBeenCalledTimes(1);
    view.setCurrent(2);
    expect(view.built).toEqual([2, 0]);
    await vi.advanceTimersToNextFrame();
    expect(view.paneOf(0).dataset.slidePosition).toBe("out-left");
  });

  it("switches at once without animation and reports the end in a microtask", async () => {
    const view = renderView(0, true);
    view.setCurrent(1);
    expect(view.paneOf(0).hidden).toBe(true);
    expect(view.paneOf(1).hidden).toBe(false);
    expect(view.onAnimationEnd).not.toHaveBeenCalled();
    await Promise.resolve();
    expect(view.onAnimationEnd).toHaveBeenCalledTimes(1);
  });
});
