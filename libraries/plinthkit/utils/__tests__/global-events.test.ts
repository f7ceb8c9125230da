// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { createDismissStack } from "../dismiss-stack";
import {
  hasDismissHandlers,
  observeDocumentMouseDown,
  onDismissAvailabilityChange,
  registerDismissHandler,
} from "../global-events";

const escape = () => new KeyboardEvent("keydown", { key: "Escape", cancelable: true, bubbles: true });

describe("dismiss stack", () => {
  it("offers Escape to the topmost handler only and cancels the event", () => {
    const lower = vi.fn();
    const upper = vi.fn();
    const removeLower = registerDismissHandler(lower);
    const removeUpper = registerDismissHandler(upper);
    const event = escape();
    document.dispatchEvent(event);
    expect(upper).toHaveBeenCalledTimes(1);
    expect(lower).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(true);
    removeUpper();
    document.dispatchEvent(escape());
    expect(lower).toHaveBeenCalledTimes(1);
    removeLower();
    expect(hasDismissHandlers()).toBe(false);
  });

  it("leaves the event uncancelled when the handler returns false, asking no one below", () => {
    const lower = vi.fn();
    const removeLower = registerDismissHandler(lower);
    const removeUpper = registerDismissHandler(() => false);
    const event = escape();
    document.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(lower).not.toHaveBeenCalled();
    removeUpper();
    removeLower();
  });

  it.each([
    ["another key", new KeyboardEvent("keydown", { key: "Enter", cancelable: true })],
    [
      "an event already cancelled",
      (() => {
        const e = escape();
        e.preventDefault();
        return e;
      })(),
    ],
  ])("ignores %s", (_, event) => {
    const stack = createDismissStack();
    const handler = vi.fn();
    stack.register(handler);
    stack.handleKeyDown(event);
    expect(handler).not.toHaveBeenCalled();
  });

  it("removes a handler wherever it is and tells when the stack empties or fills", () => {
    const told: boolean[] = [];
    const unsubscribe = onDismissAvailabilityChange((available) => told.push(available));
    const a = registerDismissHandler(() => true);
    const b = registerDismissHandler(() => true);
    a();
    a();
    b();
    unsubscribe();
    registerDismissHandler(() => true)();
    expect(told).toEqual([true, false]);
  });

  it("rolls a registration back when telling fails", () => {
    const stack = createDismissStack();
    let fail = true;
    stack.onAvailabilityChange((available) => {
      if (fail && available) throw new Error("listener");
    });
    expect(() => stack.register(() => true)).toThrow("listener");
    expect(stack.hasHandlers()).toBe(false);
    fail = false;
    stack.register(() => true);
    expect(stack.hasHandlers()).toBe(true);
  });

  it("aggregates a failed rollback and several failing listeners", () => {
    const stack = createDismissStack();
    stack.onAvailabilityChange(() => {
      throw new Error("one");
    });
    expect(() => stack.register(() => true)).toThrow("Dismiss registration and rollback failed.");
    const other = createDismissStack();
    other.onAvailabilityChange(() => {
      throw new Error("a");
    });
    other.onAvailabilityChange(() => {
      throw new Error("b");
    });
    let error: unknown;
    try {
      other.register(() => true);
    } catch (e) {
      error = e;
    }
    expect((error as AggregateError).message).toBe("Dismiss registration and rollback failed.");
    expect(((error as AggregateError).errors[0] as AggregateError).message).toBe(
      "Dismiss availability notification failed.",
    );
  });
});

describe("availability listeners", () => {
  it("gather their errors when the stack empties", () => {
    const stack = createDismissStack();
    const remove = stack.register(() => true);
    for (const message of ["a", "b"])
      stack.onAvailabilityChange(() => {
        throw new Error(message);
      });
    expect(remove).toThrow("Dismiss availability notification failed.");
    expect(stack.hasHandlers()).toBe(false);
  });
});

describe("observeDocumentMouseDown", () => {
  it("calls every listener on a copy, skipping those removed meanwhile", () => {
    const seen: string[] = [];
    let offB: () => void = () => undefined;
    const offA = observeDocumentMouseDown(() => {
      seen.push("a");
      offB();
    });
    offB = observeDocumentMouseDown(() => seen.push("b"));
    document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    offA();
    document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(seen).toEqual(["a"]);
  });
});
