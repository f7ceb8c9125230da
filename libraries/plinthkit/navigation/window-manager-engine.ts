import { attempt, runCallbacks, throwCollected } from "../utils/collect-errors";
import {
  canGoBack,
  displayTitle,
  initialWindowState,
  windowReducer,
  type WindowAction,
  type WindowState,
} from "./window-reducer";
import type { WindowBuilder, WindowInstance, WindowLayoutMode } from "./window-types";

/** The kept-alive content of one window, built by the host. */
export interface WindowContent {
  setActive(active: boolean): void;
  dispose(): void;
}

/** What the engine is given of its surroundings. */
export interface WindowEngineHost {
  readonly contentElement: HTMLElement;
  /** The document the windows live in; the content element may not be attached to it yet. */
  readonly document: Document;
  readonly mode: () => WindowLayoutMode;
  readonly workspaceVisible: boolean;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- definitions of every argument type
  readonly newInstance: (builder: WindowBuilder<any>, args: unknown) => WindowInstance;
  /** Builds the window's content into its container, inactive. */
  readonly mountContent: (window: WindowInstance, container: HTMLElement) => WindowContent;
  /** Runs one queued operation (the adapter runs it untracked). @default a plain call */
  readonly runOperation?: (operation: () => void) => void;
}

export interface WindowManagerEngine {
  readonly state: () => WindowState<WindowInstance>;
  readonly contentElement: () => HTMLElement | undefined;
  readonly subscribe: (listener: () => void) => () => void;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- definitions of every argument type
  readonly open: (builder: WindowBuilder<any>, args?: unknown) => WindowInstance;
  readonly show: (window: WindowInstance) => void;
  readonly close: (window: WindowInstance) => void;
  readonly back: () => void;
  /** Resets every window when the page definitions differ, by identity, from the last ones (and the first time). */
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- definitions of every argument type
  readonly setPages: (builders: readonly WindowBuilder<any>[]) => void;
  readonly setWorkspaceVisible: (visible: boolean) => void;
  readonly title: (window: WindowInstance) => string;
  readonly canGoBack: () => boolean;
  readonly dispose: () => void;
}

interface ContainerRecord {
  readonly container: HTMLElement;
  readonly content: WindowContent;
  focus: Element | undefined;
}

/** The window manager without a framework: one queue, one reducer, and the containers in the content element. */
export function createWindowManagerEngine(host: WindowEngineHost): WindowManagerEngine {
  const content = host.contentElement;
  const doc = host.document;
  const run = host.runOperation ?? ((operation: () => void) => operation());
  const listeners = new Set<() => void>();
  const queue: (() => void)[] = [];
  const records = new Map<WindowInstance, ContainerRecord>();
  const byKey = new Map<string, WindowInstance>();
  const keyOf = new Map<WindowInstance, string>();
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- definitions of every argument type
  let pageBuilders: readonly WindowBuilder<any>[] | undefined;
  let state = initialWindowState<WindowInstance>();
  let shown: WindowInstance | undefined;
  let contentElement: HTMLElement | undefined;
  let nextId = 1;
  let disposed = false;
  let draining = false;
  let resetting = false;
  let keyboard = false;
  let workspaceVisible = host.workspaceVisible;

  const notify = (): void => {
    for (const listener of [...listeners]) listener();
  };
  const title = (window: WindowInstance): string => displayTitle(state, window, window.title);
  const dispatch = (action: WindowAction<WindowInstance>): void => {
    const next = windowReducer(state, action);
    if (next === state) return;
    state = next;
    for (const [window, record] of records) record.container.setAttribute("aria-label", title(window));
    notify();
  };

  const enqueue = (operation: () => void): void => {
    if (disposed) return;
    queue.push(operation);
    if (draining) return;
    draining = true;
    const errors: unknown[] = [];
    try {
      for (let next = queue.shift(); next; next = queue.shift()) {
        const operationNow = next;
        attempt(errors, () => run(operationNow));
      }
    } finally {
      draining = false;
    }
    throwCollected(errors, "Window operations failed.");
  };

  const forgetKey = (window: WindowInstance): void => {
    const key = keyOf.get(window);
    if (key !== undefined && byKey.get(key) === window) byKey.delete(key);
    keyOf.delete(window);
  };

  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- definitions of every argument type
  const createInstance = (builder: WindowBuilder<any>, args: unknown): WindowInstance => {
    const key = builder.pageKey?.(args);
    const window = host.newInstance(builder, args);
    window.id = nextId++;
    window.visited = false;
    if (key !== undefined) {
      byKey.set(key, window);
      keyOf.set(window, key);
    }
    return window;
  };

  const setContentElement = (element: HTMLElement | undefined): void => {
    if (contentElement === element) return;
    contentElement = element;
    notify();
  };

  const hide = (window: WindowInstance, closing: boolean, callbacks = window.onHide): void => {
    const errors: unknown[] = [];
    const record = records.get(window);
    attempt(errors, () => {
      window.scrollX = content.scrollLeft;
      window.scrollY = content.scrollTop;
    });
    attempt(errors, () => {
      const focused = doc.activeElement;
      if (!record || !focused || !record.container.contains(focused)) return;
      if (!closing) record.focus = focused;
      (focused as HTMLElement).blur?.();
    });
    attempt(errors, () => record?.content.setActive(false));
    record?.container.remove();
    shown = undefined;
    attempt(errors, () => setContentElement(undefined));
    attempt(errors, () => runCallbacks(callbacks, "Window lifecycle callbacks failed."));
    throwCollected(errors, "Window deactivation failed.");
  };

  const activate = (window: WindowInstance): void => {
    if (!workspaceVisible || shown === window || state.closing.has(window)) return;
    const errors: unknown[] = [];
    if (shown) attempt(errors, () => hide(shown as WindowInstance, false));
    let record = records.get(window);
    if (!record) {
      const container = doc.createElement("div");
      container.className = "page";
      container.setAttribute("role", "region");
      record = { container, content: host.mountContent(window, container), focus: undefined };
      records.set(window, record);
      content.append(container);
      window.visited = true;
      dispatch({ type: "shown", window, title: window.title });
      container.setAttribute("aria-label", title(window));
    } else content.append(record.container);
    shown = window;
    content.scrollLeft = window.scrollX;
    content.scrollTop = window.scrollY;
    record.content.setActive(true);
    setContentElement(record.container);
    const remembered = record.focus;
    if (keyboard && host.mode() === "desktop" && remembered?.isConnected && doc.activeElement === doc.body)
      (remembered as HTMLElement).focus?.({ preventScroll: true });
    throwCollected(errors, "Window operations failed.");
  };

  const select = (window: WindowInstance, history: boolean): void => {
    const next = windowReducer(state, { type: "select", window, history });
    if (next === state) return;
    const errors: unknown[] = [];
    if (next.current !== state.current && shown) attempt(errors, () => hide(shown as WindowInstance, false));
    dispatch({ type: "select", window, history });
    attempt(errors, () => activate(window));
    throwCollected(errors, "Window operations failed.");
  };

  const disposeWindow = (window: WindowInstance, errors: unknown[]): void => {
    attempt(errors, () => runCallbacks(window.onBeforeClose.splice(0), "Window lifecycle callbacks failed."));
    forgetKey(window);
    dispatch({ type: "forget", window });
    window.flagAsDisposing();
    const hideCallbacks = window.onHide.splice(0);
    if (shown === window) attempt(errors, () => hide(window, true, hideCallbacks));
    const record = records.get(window);
    records.delete(window);
    record?.container.remove();
    if (record) attempt(errors, () => record.content.dispose());
  };

  const closeNow = (window: WindowInstance): void => {
    const errors: unknown[] = [];
    disposeWindow(window, errors);
    const at = state.windows.indexOf(window);
    const builder = at < state.pageCount ? pageBuilders?.[at] : undefined;
    attempt(errors, () => {
      const replacement = builder && createInstance(builder, undefined);
      const wasCurrent = state.current === window;
      dispatch({ type: "remove", window, replacement });
      if (wasCurrent && state.current) activate(state.current);
    });
    throwCollected(errors, "Window close failed.");
  };

  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- definitions of every argument type
  const reset = (builders: readonly WindowBuilder<any>[]): void => {
    resetting = true;
    const errors: unknown[] = [];
    try {
      const open = [...state.windows];
      for (const window of open) window.flagAsDisposing();
      dispatch({ type: "closing", windows: open });
      for (const window of open) disposeWindow(window, errors);
      attempt(errors, () => {
        pageBuilders = builders;
        dispatch({ type: "reset", pages: builders.map((builder) => createInstance(builder, undefined)) });
        if (state.current) activate(state.current);
      });
    } finally {
      resetting = false;
    }
    throwCollected(errors, "Window reset failed.");
  };

  const onPointer = (): void => void (keyboard = false);
  const onKey = (): void => void (keyboard = true);
  doc.addEventListener("pointerdown", onPointer, true);
  doc.addEventListener("keydown", onKey, true);

  const engine: WindowManagerEngine = {
    state: () => state,
    contentElement: () => contentElement,
    subscribe: (listener: () => void) => {
      const own = (): void => listener();
      listeners.add(own);
      return () => void listeners.delete(own);
    },
    open: (builder, args) => {
      const key = builder.pageKey?.(args);
      const existing = key === undefined ? undefined : byKey.get(key);
      if (existing && !state.closing.has(existing) && !disposed && !resetting) {
        enqueue(() => select(existing, true));
        return existing;
      }
      const window = createInstance(builder, args);
      if (disposed || resetting) {
        window.flagAsDisposing();
        forgetKey(window);
        return window;
      }
      enqueue(() => {
        dispatch({ type: "append", window });
        select(window, true);
      });
      return window;
    },
    show: (window) => enqueue(() => select(window, true)),
    close: (window) => {
      if (disposed || state.closing.has(window) || !state.windows.includes(window)) return;
      window.flagAsDisposing();
      dispatch({ type: "closing", windows: [window] });
      enqueue(() => closeNow(window));
    },
    back: () =>
      enqueue(() => {
        const target = windowReducer(state, { type: "back" }).current;
        const errors: unknown[] = [];
        if (target !== state.current && shown) attempt(errors, () => hide(shown as WindowInstance, false));
        dispatch({ type: "back" });
        if (state.current) attempt(errors, () => activate(state.current as WindowInstance));
        throwCollected(errors, "Window operations failed.");
      }),
    setPages: (builders) => {
      const same =
        pageBuilders !== undefined &&
        pageBuilders.length === builders.length &&
        pageBuilders.every((builder, at) => builder === builders[at]);
      if (!same) enqueue(() => reset([...builders]));
    },
    setWorkspaceVisible: (visible) =>
      enqueue(() => {
        if (visible === workspaceVisible) return;
        workspaceVisible = visible;
        if (visible && state.current) activate(state.current);
        if (!visible && shown) hide(shown, false);
      }),
    title,
    canGoBack: () => canGoBack(state),
    dispose: () => {
      if (disposed) return;
      disposed = true;
      const errors: unknown[] = [];
      doc.removeEventListener("pointerdown", onPointer, true);
      doc.removeEventListener("keydown", onKey, true);
      const open = [...state.windows];
      for (const window of open) window.flagAsDisposing();
      attempt(errors, () => dispatch({ type: "closing", windows: open }));
      for (const window of open) disposeWindow(window, errors);
      queue.length = 0;
      byKey.clear();
      keyOf.clear();
      records.clear();
      shown = undefined;
      attempt(errors, () => setContentElement(undefined));
      attempt(errors, () => dispatch({ type: "clear" }));
      throwCollected(errors, "Window manager disposal failed.");
    },
  };
  return Object.freeze(engine);
}
