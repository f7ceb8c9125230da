import { createRoot, createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { vi } from "vitest";
import { createDeferredValue, type PresentationDelay } from "../deferred-value";

beforeEach(() => void vi.useFakeTimers());
afterEach(() => void vi.useRealTimers());

function setup(delay: PresentationDelay) {
  const [source, setSource] = createSignal(0);
  const [delaySignal, setDelay] = createSignal<PresentationDelay>(delay);
  return createRoot((dispose) => ({
    deferred: createDeferredValue(source, delaySignal),
    setSource,
    setDelay,
    dispose,
  }));
}

describe("createDeferredValue", () => {
  it("with delay true shows the first change at once, then at most every 300 ms", () => {
    const { deferred, setSource } = setup(true);
    const shown: { at: number; value: number }[] = [];
    expect(deferred.value()).toBe(0);
    for (let t = 10; t <= 2000; t += 10) {
      vi.advanceTimersByTime(10);
      if (t % 100 === 0) setSource(t / 100);
      if ((shown.at(-1)?.value ?? 0) !== deferred.value()) shown.push({ at: t, value: deferred.value() });
    }
    expect(shown[0]).toEqual({ at: 100, value: 1 });
    for (let i = 1; i < shown.length; i++)
      expect((shown[i]?.at ?? 0) - (shown[i - 1]?.at ?? 0)).toBeGreaterThanOrEqual(300);
    expect(shown.length).toBeGreaterThan(4);
  });

  it("a pending timer presents the latest value when it fires", () => {
    const { deferred, setSource } = setup(300);
    setSource(1);
    setSource(2);
    setSource(3);
    expect(deferred.value()).toBe(1);
    vi.advanceTimersByTime(299);
    expect(deferred.value()).toBe(1);
    vi.advanceTimersByTime(1);
    expect(deferred.value()).toBe(3);
  });

  it("flush shows the latest at once", () => {
    const { deferred, setSource } = setup(true);
    setSource(1);
    setSource(2);
    deferred.flush();
    expect(deferred.value()).toBe(2);
  });

  it.each([false, null, 0])("delay %s presents every change", (delay) => {
    const { deferred, setSource } = setup(delay);
    setSource(1);
    setSource(2);
    expect(deferred.value()).toBe(2);
  });

  it.each([true, 0])("with delay %s shows a change made in the pass that created it", (delay) => {
    // A table that fills its rows while it is being built changes its count before the first effect.
    const [source, setSource] = createSignal(0);
    const deferred = createRoot(() => {
      const created = createDeferredValue(source, () => delay);
      setSource(7);
      return created;
    });
    expect(deferred.value()).toBe(7);
    // That was still its first value: the first change shows at once too.
    setSource(8);
    expect(deferred.value()).toBe(8);
  });

  it("presents nothing after its owner is disposed", () => {
    const { deferred, setSource, dispose } = setup(300);
    setSource(1);
    setSource(2);
    dispose();
    vi.advanceTimersByTime(1000);
    deferred.flush();
    expect(deferred.value()).toBe(1);
  });

  it.each([-1, Number.POSITIVE_INFINITY, Number.NaN])("rejects the delay %s", (delay) => {
    const { setSource } = setup(delay);
    expect(() => setSource(1)).toThrow(new RangeError("Presentation delay must be finite and non-negative"));
  });
});
