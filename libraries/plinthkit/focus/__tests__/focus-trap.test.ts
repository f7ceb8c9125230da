// @vitest-environment jsdom
import { createRoot, createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { focusTrap, type FocusTrapOptions } from "../focus-trap";

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<button id="opener">open</button><div id="popup"></div><input id="outside">';
});
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

const $ = (id: string) => document.getElementById(id) as HTMLElement;
const frames = (n: number) => {
  for (let i = 0; i < n; i++) vi.advanceTimersToNextFrame();
};
const tab = (shiftKey = false, target: Element = document.activeElement ?? document.body) => {
  const event = new KeyboardEvent("keydown", { key: "Tab", shiftKey, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
};

function trap(options: Partial<FocusTrapOptions> = {}) {
  return createRoot((dispose) => {
    focusTrap({ element: $("popup"), ...options });
    return dispose;
  });
}

describe("focusTrap", () => {
  it("focuses the first tab stop after two frames and gives focus back after two more", () => {
    $("popup").innerHTML = '<input id="first"><input id="second">';
    $("opener").focus();
    const dispose = trap();
    frames(1);
    expect(document.activeElement?.id).toBe("opener");
    frames(1);
    expect(document.activeElement?.id).toBe("first");
    dispose();
    frames(2);
    expect(document.activeElement?.id).toBe("opener");
  });

  it("lets the initial focus event choose, or focuses initialFocusElement", () => {
    $("popup").innerHTML = '<input id="first"><input id="second">';
    trap({ initialFocusElement: () => $("second") });
    frames(2);
    expect(document.activeElement?.id).toBe("second");
    (document.activeElement as HTMLElement).blur();
    const onInitialFocus = vi.fn((event: Event) => event.preventDefault());
    $("popup").id = "old";
    document.body.insertAdjacentHTML("beforeend", '<div id="popup"><input id="x"></div>');
    trap({ onInitialFocus });
    frames(2);
    expect(onInitialFocus).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(document.body);
  });

  it("does not take focus that the user moved meanwhile", () => {
    $("popup").innerHTML = '<input id="first">';
    trap();
    $("outside").focus();
    frames(2);
    expect(document.activeElement?.id).toBe("outside");
  });

  it.each([
    ["Tab on the last", "second", false, "first"],
    ["Shift+Tab on the first", "first", true, "second"],
  ])("%s wraps around", (_, from, shift, to) => {
    $("popup").innerHTML = '<input id="first"><input id="second">';
    trap();
    frames(2);
    $(from).focus();
    expect(tab(shift).defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe(to);
  });

  it("lets Tab move on inside and ignores Tab outside the trap", () => {
    $("popup").innerHTML = '<input id="first"><input id="second">';
    trap();
    frames(2);
    expect(tab().defaultPrevented).toBe(false);
    $("outside").focus();
    expect(tab().defaultPrevented).toBe(false);
  });

  it("cancels every Tab in a popup with nothing focusable", () => {
    $("popup").innerHTML = "<p id='text'>no fields</p>";
    trap();
    expect(tab(false, $("text")).defaultPrevented).toBe(true);
    expect(tab(true, $("text")).defaultPrevented).toBe(true);
  });

  it("follows added content and restores to finalFocusElement unless the final event is cancelled", async () => {
    const [enabled, setEnabled] = createSignal(true);
    trap({ enabled, finalFocusElement: () => $("outside") });
    frames(2);
    $("popup").innerHTML = '<input id="late">';
    await Promise.resolve();
    frames(2);
    expect(document.activeElement?.id).toBe("late");
    setEnabled(false);
    frames(2);
    expect(document.activeElement?.id).toBe("outside");

    const onFinalFocus = vi.fn((event: Event) => event.preventDefault());
    $("late").focus();
    const dispose = trap({ onFinalFocus, finalFocusElement: $("opener") });
    dispose();
    frames(2);
    expect(onFinalFocus).toHaveBeenCalledTimes(1);
    expect(document.activeElement?.id).toBe("late");
  });

  it("does not restore when focus went elsewhere outside the trap", () => {
    $("popup").innerHTML = '<input id="first">';
    $("opener").focus();
    const dispose = trap();
    frames(2);
    dispose();
    $("outside").focus();
    frames(2);
    expect(document.activeElement?.id).toBe("outside");
  });
});
