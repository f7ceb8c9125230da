// @vitest-environment jsdom
import { cleanup, render, screen } from "@solidjs/testing-library";
import { createEffect, createSignal, onCleanup, type JSX } from "solid-js";
import { useIsMounted } from "../../utils/KeepAlive";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { WindowManagerController } from "../createWindowManagerCore";
import { defineWindow } from "../defineWindow";
import { useCurrentWindow, useWindowLayout, useWindowManager } from "../window-contexts";
import type { SectionEntry, WindowBuilder, WindowHandle, WindowManagerApi } from "../window-types";
import { WindowManagerRoot, type WindowManagerRenderer } from "../WindowManagerRoot";

afterEach(cleanup);

const mounts: string[] = [];
const disposals: string[] = [];
const handles = new Map<string, WindowHandle>();
let api: WindowManagerApi | undefined;

function manager(): WindowManagerApi {
  if (!api) throw new Error("no window has mounted yet");
  return api;
}

function defined<T>(value: T | null | undefined): T {
  if (value === null || value === undefined) throw new Error("missing value");
  return value;
}

function page(title: string): WindowBuilder<string> {
  return defineWindow<string>(title, (props) => {
    const name = props.args ?? title;
    mounts.push(name);
    onCleanup(() => disposals.push(name));
    const handle = useCurrentWindow();
    if (handle) handles.set(name, handle);
    api = useWindowManager();
    const [count, setCount] = createSignal(0);
    return (
      <div>
        <input aria-label={`field ${name}`} />
        <button onClick={() => setCount(count() + 1)}>{`${name} ${count()}`}</button>
      </div>
    );
  });
}

const Home = page("Home");
const Orders = page("Orders");
const Doc = page("Doc");
const entry = (windowBuilder: SectionEntry["windowBuilder"], title: string): SectionEntry => ({
  type: "page",
  title,
  windowBuilder,
});

function mount(options: { sections?: SectionEntry[]; visible?: boolean } = {}) {
  mounts.length = 0;
  disposals.length = 0;
  handles.clear();
  let controller!: WindowManagerController;
  const renderer: WindowManagerRenderer = {
    Chrome: (props): JSX.Element => {
      controller = props.controller;
      return null;
    },
    Background: () => null,
    viewportClass: "body",
  };
  const [sections, setSections] = createSignal(
    options.sections ?? [
      entry(Home, "Home"),
      { type: "submenu" as const, title: "More", items: [entry(Orders, "Orders")] },
    ],
  );
  const [visible, setVisible] = createSignal(options.visible ?? true);
  const result = render(() => (
    <WindowManagerRoot
      mode="desktop"
      renderer={renderer}
      sections={sections()}
      workspaceVisible={visible()}
    />
  ));
  const region = (): HTMLElement => screen.getByRole("region");
  const titles = (): string[] => controller.windows().map((window) => controller.title(window));
  return { controller, setSections, setVisible, region, titles, ...result };
}

describe("WindowManagerRoot", () => {
  it("shows the first section page and numbers windows that share a title", () => {
    const { controller, region, titles } = mount();
    expect(region().getAttribute("aria-label")).toBe("Home");
    expect(controller.pages().map((p) => p.title)).toEqual(["Home", "Orders"]);
    const first = manager().open(Doc, "doc-a");
    manager().open(Doc, "doc-b");
    expect(titles()).toEqual(["Home", "Orders", "Doc (1)", "Doc (2)"]);
    expect(region().getAttribute("aria-label")).toBe("Doc (2)");
    first.close();
    expect(titles()).toEqual(["Home", "Orders", "Doc (2)"]);
    manager().open(Doc, "doc-c");
    expect(titles()).toEqual(["Home", "Orders", "Doc (2)", "Doc (3)"]);
  });

  it("keeps a hidden window's content alive and shows the most recently used window on close", () => {
    const { controller, region } = mount();
    const a = manager().open(Doc, "doc-a");
    screen.getByText("doc-a 0").click();
    manager().open(Doc, "doc-b");
    controller.openSection(0);
    a.show();
    expect(screen.getByText("doc-a 1")).toBeTruthy();
    expect(mounts).toEqual(["Home", "doc-a", "doc-b"]);
    a.close();
    expect(disposals).toEqual(["doc-a"]);
    expect(region().textContent).toContain("Home");
    expect(controller.currentIndex()).toBe(0);
  });

  it("replaces a closed section window in place with a fresh one", () => {
    const { controller, region } = mount();
    controller.openSection(1);
    const orders = defined(controller.windows()[1]);
    manager().open(Doc, "doc-a");
    controller.openSection(1);
    controller.close(orders);
    const fresh = defined(controller.windows()[1]);
    expect(fresh).not.toBe(orders);
    expect(fresh.visited).toBe(false);
    expect(fresh.id).toBeGreaterThan(orders.id);
    expect(region().getAttribute("aria-label")).toBe("Doc");
    controller.openSection(1);
    expect(mounts.filter((name) => name === "Orders")).toHaveLength(2);
  });

  it("resets every window when the section pages change, and only then", () => {
    const { setSections, region, controller } = mount();
    const doc = manager().open(Doc, "doc-a");
    const closed = vi.fn();
    doc.onBeforeClose(closed);
    setSections([entry(Home, "Home"), entry(Orders, "Orders")]);
    expect(closed).not.toHaveBeenCalled();
    expect(region().getAttribute("aria-label")).toBe("Doc");
    setSections([entry(Orders, "Orders")]);
    expect(closed).toHaveBeenCalledTimes(1);
    expect(controller.windows()).toHaveLength(1);
    expect(region().getAttribute("aria-label")).toBe("Orders");
    expect(disposals).toContain("doc-a");
  });

  it("ignores the handle of a window that is closing", () => {
    const { controller } = mount();
    const doc = manager().open(Doc, "doc-a");
    const hidden = vi.fn();
    doc.onHide(hidden);
    doc.close();
    const count = controller.windows().length;
    doc.show();
    doc.close();
    expect(doc.onHide(() => {})).toBeTypeOf("function");
    expect(controller.windows()).toHaveLength(count);
    expect(controller.current()?.title).toBe("Home");
    expect(hidden).toHaveBeenCalledTimes(1);
  });

  it("builds nothing while the workspace is hidden and activates the current window when it shows", () => {
    const { controller, setVisible } = mount({ visible: false });
    expect(controller.current()?.title).toBe("Home");
    controller.openSection(1);
    expect(controller.current()?.title).toBe("Orders");
    expect(mounts).toEqual([]);
    expect(screen.queryByRole("region")).toBeNull();
    setVisible(true);
    expect(mounts).toEqual(["Orders"]);
    expect(screen.getByRole("region").getAttribute("aria-label")).toBe("Orders");
    setVisible(false);
    expect(screen.queryByRole("region")).toBeNull();
    expect(controller.contentElement()).toBeUndefined();
  });

  it("runs queued operations in order and aggregates their errors", () => {
    const { controller } = mount();
    const doc = manager().open(Doc, "doc-a");
    const other = manager().open(Doc, "doc-b");
    doc.show();
    const first = new Error("hide failed");
    doc.onHide(() => {
      other.close();
      throw first;
    });
    other.onBeforeClose(() => {
      throw new Error("close failed");
    });
    let thrown: unknown;
    try {
      controller.openSection(0);
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(AggregateError);
    expect((thrown as AggregateError).message).toBe("Window operations failed.");
    expect((thrown as AggregateError).cause).toBe(first);
    expect(controller.current()?.title).toBe("Home");
    expect(controller.windows().map((w) => w.title)).toEqual(["Home", "Orders", "Doc"]);
  });

  it("goes back to the previous open window", () => {
    const { controller } = mount();
    expect(controller.canGoBack()).toBe(false);
    manager().open(Doc, "doc-a");
    expect(controller.canGoBack()).toBe(true);
    controller.back();
    expect(controller.current()?.title).toBe("Home");
  });

  it("restores focus after keyboard input and the scroll position", () => {
    const { controller } = mount();
    const content = defined(document.querySelector<HTMLElement>(".body"));
    const field = screen.getByLabelText("field Home");
    field.focus();
    content.scrollTop = 40;
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab" }));
    controller.openSection(1);
    expect(document.activeElement).toBe(document.body);
    content.scrollTop = 0;
    controller.openSection(0);
    expect(document.activeElement).toBe(field);
    expect(content.scrollTop).toBe(40);
    screen.getByLabelText("field Home").focus();
    document.dispatchEvent(new Event("pointerdown"));
    controller.openSection(1);
    controller.openSection(0);
    expect(document.activeElement).toBe(document.body);
  });

  it("gives the page surface as portal mount", () => {
    let layoutMount: HTMLElement | undefined;
    const Probe = defineWindow("Probe", () => {
      layoutMount = useWindowLayout().portalMount;
      return null;
    });
    mount({ sections: [entry(Probe, "Probe")] });
    expect(layoutMount?.contains(document.querySelector(".body"))).toBe(true);
    expect(layoutMount?.isConnected).toBe(true);
  });

  it("leaves no document listener and no live content after repeated mounts", () => {
    const live = new Set<unknown>();
    const add = document.addEventListener.bind(document);
    const remove = document.removeEventListener.bind(document);
    vi.spyOn(document, "addEventListener").mockImplementation((type, listener, options) => {
      live.add(listener);
      add(type, listener, options);
    });
    vi.spyOn(document, "removeEventListener").mockImplementation((type, listener, options) => {
      live.delete(listener);
      remove(type, listener, options);
    });
    for (let round = 0; round < 20; round++) {
      const { unmount, controller } = mount();
      manager().open(Doc, "doc-a");
      controller.openSection(1);
      unmount();
      expect(disposals.sort()).toEqual(["Home", "Orders", "doc-a"]);
    }
    vi.restoreAllMocks();
    expect(live.size).toBe(0);
  });

  it("selects the open window of a page link instead of opening another", () => {
    const Linked = defineWindow<{ id: number }>("Linked", () => null, {
      pageLinkId: "test.linked",
      parseLinkArgs: (linkArgs) => linkArgs as { id: number },
    });
    try {
      const { controller } = mount();
      const first = manager().open(Linked, { id: 1 });
      controller.openSection(0);
      expect(manager().openLink(Linked.href({ id: 1 }))).toBe(first);
      expect(controller.current()?.title).toBe("Linked");
      manager().open(Linked, { id: 2 });
      expect(controller.windows().map((w) => w.title)).toEqual(["Home", "Orders", "Linked", "Linked"]);
    } finally {
      Linked.disposePageLink();
    }
  });

  it("stays usable when a window's component throws while it is built", () => {
    const Broken = defineWindow("Broken", () => {
      throw new Error("render failed");
    });
    const { controller, region } = mount();
    expect(() => manager().open(Broken)).toThrow("render failed");
    expect(controller.current()?.title).toBe("Broken");
    expect(screen.queryByRole("region")).toBeNull();
    controller.openSection(1);
    expect(region().getAttribute("aria-label")).toBe("Orders");
  });

  it("tells a window's content whether it is shown", () => {
    const seen: boolean[] = [];
    const Watcher = defineWindow("Watcher", () => {
      const mounted = useIsMounted();
      createEffect(() => seen.push(mounted()));
      return null;
    });
    const { controller } = mount({ sections: [entry(Watcher, "Watcher"), entry(Orders, "Orders")] });
    controller.openSection(1);
    controller.openSection(0);
    expect(seen).toEqual([true, false, true]);
  });

  it("refuses useWindowManager outside a manager", () => {
    expect(() => render(() => void useWindowManager())).toThrow("useWindowManager called outside scope.");
  });

  it("prefetches in a root that ends in the next microtask", async () => {
    const cleaned = vi.fn();
    const prefetch = vi.fn(() => onCleanup(cleaned));
    const Warm = defineWindow("Warm", () => null, prefetch);
    const { controller } = mount({
      sections: [entry(Home, "Home"), entry(Warm, "Warm")],
    });
    controller.prefetchSection(1);
    expect(prefetch).toHaveBeenCalledWith(undefined);
    expect(cleaned).not.toHaveBeenCalled();
    await Promise.resolve();
    expect(cleaned).toHaveBeenCalledTimes(1);
  });
});
