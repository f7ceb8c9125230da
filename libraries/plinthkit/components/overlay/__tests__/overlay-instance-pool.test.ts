import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { plainCell } from "../../../utils/cell";
import { createOverlayInstancePool } from "../overlay-instance-pool";

describe("overlay instance pool", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it("closes a lease once and releases it only after closing", () => {
    const pool = createOverlayInstancePool<string>(plainCell);
    const lease = pool.acquire("a");
    lease.release();
    expect(lease.released).toBe(false);
    lease.close();
    lease.close();
    expect(lease.slot.open()).toBe(false);
    lease.release();
    expect(lease.released).toBe(true);
    expect(lease.slot.value()).toBeUndefined();
    expect(pool.acquire("b").slot).toBe(lease.slot);
  });

  it("waits for a component that still shows, and frees the slot when it reports unmounting", () => {
    const pool = createOverlayInstancePool<string>(plainCell);
    const lease = pool.acquire("a");
    pool.report(lease.slot, "mounted");
    lease.close();
    vi.runAllTimers();
    expect(lease.released).toBe(false);
    expect(pool.acquire("b").slot).not.toBe(lease.slot);
    pool.report(lease.slot, "unmounted");
    expect(lease.released).toBe(true);
  });

  it("frees a closed slot on the next turn when the component never said it shows", () => {
    const pool = createOverlayInstancePool<string>(plainCell);
    const lease = pool.acquire("a");
    lease.close();
    expect(lease.released).toBe(false);
    vi.advanceTimersByTime(0);
    expect(lease.released).toBe(true);
  });

  it("refuses to acquire after disposal and leaves no timer behind", () => {
    const pool = createOverlayInstancePool<string>(plainCell);
    pool.acquire("a").close();
    pool.dispose();
    expect(vi.getTimerCount()).toBe(0);
    expect(() => pool.acquire("b")).toThrow(
      "plinthkit: cannot acquire an overlay instance from a disposed pool.",
    );
  });
});
