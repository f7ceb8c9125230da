import { describe, expect, it, vi } from "vitest";
import { plainCell } from "../../../utils/cell";
import { createOverlayHostCore } from "../overlay-host-core";
import { createOverlayEnginePool } from "../overlay-engine-pool";
import { defineOverlayEngine, type OverlayDeactivationReason, type OverlaySession } from "../overlay-engine";

const visual = defineOverlayEngine<string>("popover", () => null);
const tooltip = defineOverlayEngine<string>("tooltip", () => null, true);

function session(
  engine = visual,
  close: (reason: OverlayDeactivationReason, immediate: boolean) => void = () => undefined,
): OverlaySession<string> & { closes: [OverlayDeactivationReason, boolean][] } {
  const closes: [OverlayDeactivationReason, boolean][] = [];
  return {
    id: Symbol("s"),
    engine,
    pool: null,
    payload: "p",
    closes,
    close: (reason, immediate) => {
      closes.push([reason, immediate]);
      close(reason, immediate);
    },
  };
}

const host = () => createOverlayHostCore({ cells: plainCell });

describe("overlay host channels", () => {
  it("replaces the active session of a channel and leaves the other channel alone", () => {
    const core = host();
    const first = session();
    const second = session();
    const tip = session(tooltip);
    core.activate(first);
    core.activate(tip);
    core.activate(first); // again: nothing
    core.activate(second);
    expect(first.closes).toEqual([["replacement", false]]);
    expect(tip.closes).toEqual([]);
    expect(core.active()).toBe(second);
    // The replaced slot still plays its exit, so the second session gets a slot of its own.
    expect(core.diagnostics()).toEqual([
      { name: "popover", allocated: 2, active: 1 },
      { name: "tooltip", allocated: 1, active: 1 },
    ]);
  });

  it("keeps only the newest session when a close activates another (re-entrant)", () => {
    const core = host();
    const third = session();
    const first = session(visual, () => core.activate(third));
    const second = session();
    core.activate(first);
    core.activate(second);
    expect(core.active()).toBe(third);
    expect(second.closes).toEqual([["replacement", false]]);
  });

  it("closes the new session too when the old close throws, and aggregates a double failure", () => {
    const core = host();
    const failing = session(visual, () => {
      throw new Error("old");
    });
    const next = session();
    core.activate(failing);
    expect(() => core.activate(next)).toThrow("old");
    expect(next.closes).toEqual([["replacement", false]]);

    const core2 = host();
    core2.activate(failing);
    const alsoFailing = session(visual, () => {
      throw new Error("new");
    });
    expect(() => core2.activate(alsoFailing)).toThrow("Overlay replacement cleanup failed");
  });

  it("deactivates with the reason, freeing the slot at once only for owner-dispose", () => {
    const core = host();
    const a = session();
    core.activate(a);
    core.deactivate(a, "programmatic", false);
    expect(a.closes).toEqual([["programmatic", false]]);
    const slot = core.pools()[0]?.slots()[0];
    expect(slot?.open()).toBe(false);
    expect(slot?.value()).toBeDefined(); // still playing its exit
    const b = session();
    core.activate(b);
    core.deactivate(b, "owner-dispose", true);
    expect(
      core
        .pools()[0]
        ?.slots()
        .map((s) => s.value()),
    ).toEqual([expect.anything(), undefined]);
    core.deactivate(b, "escape", false); // no longer active: ignored
    expect(b.closes).toHaveLength(1);
  });

  it("reuses a released slot instead of building another", () => {
    vi.useFakeTimers();
    try {
      const core = host();
      const a = session();
      core.activate(a);
      core.release(a);
      expect(a.closes).toEqual([]);
      vi.runAllTimers();
      core.activate(session());
      expect(core.diagnostics()).toEqual([{ name: "popover", allocated: 1, active: 1 }]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("honours requestClose only while its lease is the channel's", () => {
    const core = host();
    const a = session();
    core.activate(a);
    const payload = core.pools()[0]?.slots()[0]?.value();
    core.activate(session());
    payload?.requestClose("outside");
    expect(a.closes).toEqual([["replacement", false]]);
  });

  it("closes everything with owner-dispose on disposal and refuses later work", () => {
    const core = host();
    const a = session();
    const t = session(tooltip);
    core.activate(a);
    core.activate(t);
    core.dispose();
    expect(a.closes).toEqual([["owner-dispose", true]]);
    expect(t.closes).toEqual([["owner-dispose", true]]);
    expect(core.diagnostics()).toEqual([]);
    const late = session();
    core.activate(late);
    expect(late.closes).toEqual([["owner-dispose", true]]);
    const pool = createOverlayEnginePool(visual, core, plainCell);
    expect(() => pool.acquire({ session: late, requestClose: () => undefined })).toThrow(
      "plinthkit: cannot attach an overlay pool to a disposed host.",
    );
    expect(() => core.onDispose(() => undefined)).toThrow(
      "plinthkit: cannot register an overlay on a disposed host.",
    );
  });

  it("gathers clean-up failures on disposal", () => {
    const core = host();
    core.onDispose(() => {
      throw new Error("one");
    });
    core.onDispose(() => {
      throw new Error("two");
    });
    expect(() => core.dispose()).toThrow("Overlay host cleanup failed");
  });
});
