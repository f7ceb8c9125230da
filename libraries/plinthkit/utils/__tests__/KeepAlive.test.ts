// @vitest-environment jsdom
import { createRoot, createSignal, onCleanup, type Accessor } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { KeepAlive, KeepAlivePortal, onMounted, useIsMounted } from "../KeepAlive";

describe("KeepAlive", () => {
  it("builds once and follows the mounted accessor", () => {
    const [shown, setShown] = createSignal(false);
    const build = vi.fn(() => useIsMounted());
    const { get, disposeOwner } = createRoot((d) => {
      const [get] = KeepAlive(build, shown);
      return { get, disposeOwner: d };
    });
    const mounted = get();
    expect(get()).toBe(mounted);
    expect(build).toHaveBeenCalledTimes(1);
    expect(mounted()).toBe(false);
    setShown(true);
    expect(mounted()).toBe(true);
    disposeOwner();
    expect(mounted()).toBe(false);
  });

  it("without an accessor counts as mounted while a caller's owner lives", () => {
    const { get } = createRoot(() => {
      const [get] = KeepAlive(() => useIsMounted());
      return { get };
    });
    let mounted: Accessor<boolean> | undefined;
    const disposeCaller = createRoot((d) => {
      mounted = get();
      return d;
    });
    expect(mounted?.()).toBe(true);
    disposeCaller();
    expect(mounted?.()).toBe(false);
  });

  it("is unmounted while the enclosing keep-alive is", () => {
    const [outerShown, setOuterShown] = createSignal(true);
    const inner = createRoot(() => {
      const [getOuter] = KeepAlive(() => {
        const [getInner] = KeepAlive(
          () => useIsMounted(),
          () => true,
        );
        return getInner();
      }, outerShown);
      return getOuter();
    });
    expect(inner()).toBe(true);
    setOuterShown(false);
    expect(inner()).toBe(false);
  });

  it("with lifetime caller survives its owner until disposed", () => {
    const cleaned = vi.fn();
    const { get, dispose, disposeOwner } = createRoot((d) => {
      const [get, dispose] = KeepAlive(
        () => onCleanup(cleaned),
        () => true,
        "caller",
      );
      return { get, dispose, disposeOwner: d };
    });
    get();
    disposeOwner();
    expect(cleaned).not.toHaveBeenCalled();
    dispose();
    dispose();
    expect(cleaned).toHaveBeenCalledTimes(1);
  });

  it("disposes a build that throws and rethrows its error", () => {
    const cleaned = vi.fn();
    const [get] = createRoot(() =>
      KeepAlive(() => {
        onCleanup(cleaned);
        throw new Error("build failed");
      }),
    );
    expect(() => get()).toThrow("build failed");
    expect(cleaned).toHaveBeenCalled();
  });

  it("aggregates a failing build whose cleanup fails too", () => {
    const [get] = createRoot(() =>
      KeepAlive(() => {
        onCleanup(() => {
          throw new Error("cleanup failed");
        });
        throw new Error("build failed");
      }),
    );
    expect(() => get()).toThrow("KeepAlive construction and cleanup failed.");
  });

  it("onMounted runs each time the content is shown, and once outside a keep-alive", () => {
    const [shown, setShown] = createSignal(true);
    const seen = vi.fn();
    const outside = vi.fn();
    createRoot(() => {
      onMounted(outside);
      const [get] = KeepAlive(() => onMounted(seen), shown);
      get();
    });
    expect(outside).toHaveBeenCalledTimes(1);
    expect(seen).toHaveBeenCalledTimes(1);
    setShown(false);
    setShown(true);
    expect(seen).toHaveBeenCalledTimes(2);
  });
});

describe("KeepAlivePortal", () => {
  it("parks its node while hidden and puts it back in the target", () => {
    const [shown, setShown] = createSignal(true);
    const target = document.createElement("section");
    document.body.appendChild(target);
    let node: HTMLDivElement | undefined;
    const dispose = createRoot((d) => {
      const [get] = KeepAlive(
        () =>
          KeepAlivePortal({
            mount: target,
            ref: (el) => (node = el),
            get children() {
              return "content";
            },
          }),
        shown,
      );
      get();
      return d;
    });
    expect(node?.parentNode).toBe(target);
    expect(target.textContent).toBe("content");
    setShown(false);
    expect(target.childNodes).toHaveLength(0);
    expect(node?.textContent).toBe("content");
    setShown(true);
    expect(node?.parentNode).toBe(target);
    dispose();
    expect(target.childNodes).toHaveLength(0);
  });
});
