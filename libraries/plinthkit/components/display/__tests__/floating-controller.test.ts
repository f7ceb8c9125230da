import { describe, expect, it } from "vitest";
import type { ComputePositionReturn } from "@floating-ui/dom";
import { createFloatingController, type FloatingControllerOptions } from "../floating-controller";
import { floatingStyle, type FloatingPlatform, type FloatingStyle } from "../floating-placement";

function result(x: number, y: number, hidden = false): ComputePositionReturn {
  return {
    x,
    y,
    placement: "top",
    strategy: "fixed",
    middlewareData: hidden ? { hide: { referenceHidden: true } } : {},
  };
}

/** A platform whose frames, timers and computations run only when the test says so. */
function fakePlatform() {
  const queue: { kind: "frame" | "timer"; run: () => void; delay: number; id: number }[] = [];
  const pending: { resolve: (r: ComputePositionReturn) => void }[] = [];
  let next = 1;
  let autoUpdates = 0;
  const platform: FloatingPlatform = {
    computePosition: () => new Promise((resolve) => pending.push({ resolve })),
    autoUpdate: () => {
      autoUpdates++;
      return () => void autoUpdates--;
    },
    requestFrame: (run) => {
      queue.push({ kind: "frame", run, delay: 0, id: next });
      return next++;
    },
    cancelFrame: (id) => void queue.splice(queue.findIndex((t) => t.id === id) >>> 0, 1),
    setTimeout: (run, delay) => {
      queue.push({ kind: "timer", run, delay, id: next });
      return next++;
    },
    clearTimeout: (id) => {
      const at = queue.findIndex((t) => t.id === id);
      if (at >= 0) queue.splice(at, 1);
    },
    round: (v) => Math.round(v * 2) / 2,
    reportError: () => undefined,
  };
  return {
    platform,
    pending,
    autoUpdates: () => autoUpdates,
    /** Runs everything queued now (not what that schedules). */
    async tick() {
      for (const task of queue.splice(0)) task.run();
      await Promise.resolve();
    },
    queued: () => queue.map((t) => `${t.kind}${t.kind === "timer" ? t.delay : ""}`),
  };
}

function setup(overrides: Partial<FloatingControllerOptions> = {}) {
  const fake = fakePlatform();
  const log: string[] = [];
  const styles: FloatingStyle[] = [];
  let lock = false;
  const floating = {} as HTMLElement;
  const controller = createFloatingController({
    platform: fake.platform,
    reference: () => ({ getBoundingClientRect: () => new DOMRectReadOnly() }) as never,
    floating: () => floating,
    request: () => ({ placement: "top" }),
    autoUpdate: () => true,
    additionalStyle: () => undefined,
    animation: () => undefined,
    animationShow: () => undefined,
    animationHide: () => undefined,
    showRemoveTransitionDelay: () => 500,
    realUnmountDelay: () => undefined,
    lockOpen: () => lock,
    setMounted: (m) => log.push(m ? "mounted" : "unmounted"),
    applyStyle: (s) => void styles.push(s),
    events: {
      onMount: () => log.push("onMount"),
      onUnmount: () => log.push("onUnmount"),
      onVisible: () => log.push("onVisible"),
      onOpen: () => log.push("onOpen"),
      onClose: () => log.push("onClose"),
    },
    ...overrides,
  });
  return { fake, log, styles, controller, setLock: (v: boolean) => (lock = v) };
}

describe("floating style", () => {
  it.each([
    [result(10.3, 20.8), undefined, { transform: "translate(10.5px, 21px)", visibility: "visible" }],
    [
      result(1, 2),
      { transform: "scale(0.9) translateY(4px)" },
      { transform: "scale(0.9) translate(1px, 2px)", visibility: "visible" },
    ],
    [
      result(0, 0, true),
      { opacity: "1" },
      { opacity: "1", transform: "translate(0px, 0px)", visibility: "hidden" },
    ],
  ])("places at the rounded result (%#)", (position, additional, expected) => {
    expect(floatingStyle(position, additional, (v) => Math.round(v * 2) / 2).style).toEqual(expected);
  });
});

describe("floating controller", () => {
  it("shows on the next turn, positions on the next frame and starts auto-update", async () => {
    const { fake, log, styles, controller } = setup();
    controller.setReason("hover");
    expect(log).toEqual([]);
    await fake.tick(); // reason timeout
    expect(log).toEqual(["mounted", "onMount"]);
    await fake.tick(); // frame and auto-update timeout
    expect(fake.autoUpdates()).toBe(1);
    fake.pending[0]?.resolve(result(5, 6));
    await Promise.resolve();
    expect(styles.at(-1)).toEqual({ transform: "translate(5px, 6px)", visibility: "visible" });
    expect(log).toEqual(["mounted", "onMount", "onVisible", "onOpen"]);
    controller.dispose();
    expect(fake.autoUpdates()).toBe(0);
  });

  it("ignores a computation that finishes after a newer one started", async () => {
    const { fake, styles, controller } = setup();
    controller.setReason("hover");
    await fake.tick();
    await fake.tick();
    controller.update();
    fake.pending[1]?.resolve(result(2, 2));
    fake.pending[0]?.resolve(result(1, 1));
    await Promise.resolve();
    await Promise.resolve();
    expect(styles.map((s) => s["transform"])).toEqual(["translate(2px, 2px)"]);
  });

  it("plays the start style hidden, then the final style, then drops the transition", async () => {
    const { fake, log, styles, controller } = setup({
      animation: () => (_r, style) => void (style["opacity"] = "0"),
    });
    controller.setReason("click");
    await fake.tick();
    await fake.tick();
    fake.pending[0]?.resolve(result(0, 0));
    await Promise.resolve();
    expect(styles.at(-1)).toMatchObject({ opacity: "0", visibility: "hidden", transition: "none" });
    await fake.tick(); // next frame
    expect(styles.at(-1)).toEqual({ transform: "translate(0px, 0px)", visibility: "visible" });
    expect(fake.queued()).toEqual(["timer500"]);
    await fake.tick();
    expect(styles.at(-1)).toMatchObject({ transition: "none" });
    expect(log.slice(-2)).toEqual(["onVisible", "onOpen"]);
  });

  it("waits with hiding while locked open, and unmounts after the hide delay", async () => {
    const { fake, log, controller, setLock } = setup({ realUnmountDelay: () => 200 });
    controller.setReason("hover");
    await fake.tick();
    await fake.tick();
    fake.pending[0]?.resolve(result(0, 0));
    await Promise.resolve();
    setLock(true);
    controller.setReason("none");
    await fake.tick();
    expect(log).not.toContain("unmounted");
    setLock(false);
    controller.lockChanged();
    expect(fake.queued()).toEqual(["timer200"]);
    await fake.tick();
    expect(log.slice(-3)).toEqual(["unmounted", "onUnmount", "onClose"]);
  });

  it("unmounts at once, with nothing left scheduled, when its reference is gone", async () => {
    let reference: ReturnType<FloatingControllerOptions["reference"]> = {
      getBoundingClientRect: () => new DOMRectReadOnly(),
    };
    const { fake, log, controller } = setup({ realUnmountDelay: () => 200, reference: () => reference });
    controller.setReason("hover");
    await fake.tick();
    await fake.tick();
    fake.pending[0]?.resolve(result(0, 0));
    await Promise.resolve();
    reference = undefined;
    controller.setReason("none");
    await fake.tick();
    expect(log.slice(-3)).toEqual(["unmounted", "onUnmount", "onClose"]);
    expect(fake.queued()).toEqual([]);
  });
});
