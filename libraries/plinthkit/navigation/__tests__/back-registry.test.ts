import { createRoot, createSignal } from "solid-js";
import { afterEach, describe, expect, it } from "vitest";
import { registerDismissHandler } from "../../utils/global-events";
import { isBackAvailable, onBackAvailabilityChange, registerBackHandler } from "../back-registry";

const cleanups: (() => void)[] = [];
afterEach(() => {
  for (const cleanup of cleanups.splice(0)) cleanup();
});

function listen(): boolean[] {
  const seen: boolean[] = [];
  cleanups.push(onBackAvailabilityChange((available) => seen.push(available)));
  return seen;
}

describe("back registry", () => {
  it("publishes availability as handlers come, change and go", () => {
    const seen = listen();
    const [available, setAvailable] = createSignal(false);
    const dispose = createRoot((dispose) => {
      registerBackHandler(() => {}, available);
      return dispose;
    });
    expect(isBackAvailable()).toBe(false);
    setAvailable(true);
    expect(seen).toEqual([true]);
    dispose();
    expect(seen).toEqual([true, false]);
    const remove = registerBackHandler(() => {});
    remove();
    remove();
    expect(seen).toEqual([true, false, true, false]);
  });

  it("counts open dismissable surfaces", () => {
    const seen = listen();
    const remove = registerDismissHandler(() => true);
    expect(isBackAvailable()).toBe(true);
    remove();
    expect(seen).toEqual([true, false]);
  });

  it("rolls a registration back when a listener fails", () => {
    cleanups.push(
      onBackAvailabilityChange((available) => {
        if (available) throw new Error("listener failed");
      }),
    );
    expect(() => registerBackHandler(() => {})).toThrow("listener failed");
    expect(isBackAvailable()).toBe(false);
  });
});
