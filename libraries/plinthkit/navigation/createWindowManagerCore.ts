import {
  createEffect,
  createMemo,
  createSignal,
  getOwner,
  on,
  onCleanup,
  runWithOwner,
  untrack,
  type Accessor,
} from "solid-js";
import { insert } from "solid-js/web";
import { KeepAlive } from "../utils/KeepAlive";
import { registerBackHandler } from "./back-registry";
import { runPrefetch } from "./runPrefetch";
import { canGoBack } from "./window-reducer";
import { createWindowManagerEngine, type WindowContent } from "./window-manager-engine";
import type { SectionEntry, WindowInstance, WindowLayoutMode, WindowManagerObject } from "./window-types";

export interface WindowManagerCoreProps {
  readonly sections: readonly SectionEntry[];
  readonly sidebarFooter?: SectionEntry | undefined;
  readonly workspaceVisible: boolean;
}

/** The manager's state as the frame reads it; every member is reactive. */
export interface WindowManagerController {
  readonly pages: Accessor<readonly SectionEntry[]>;
  readonly windows: Accessor<readonly WindowInstance[]>;
  readonly current: Accessor<WindowInstance | undefined>;
  readonly contentElement: Accessor<HTMLElement | undefined>;
  readonly currentIndex: Accessor<number>;
  readonly canGoBack: Accessor<boolean>;
  readonly openSection: (index: number) => void;
  readonly prefetchSection: (index: number) => void;
  readonly show: (window: WindowInstance) => void;
  readonly close: (window: WindowInstance) => void;
  readonly back: () => void;
  readonly title: (window: WindowInstance) => string;
}

/** The "page" entries of a menu, depth-first, each submenu replaced by its items. */
export function flattenPages(entries: readonly SectionEntry[]): SectionEntry[] {
  return entries.flatMap((entry) => (entry.type === "page" ? [entry] : flattenPages(entry.items ?? [])));
}

function pageBuilder(entry: SectionEntry): NonNullable<SectionEntry["windowBuilder"]> {
  if (!entry.windowBuilder) throw new TypeError(`The page entry "${entry.title}" has no window builder.`);
  return entry.windowBuilder;
}

/** The window manager bound to the reactive owner that calls it; disposed with that owner. */
export function createWindowManagerCore(
  props: WindowManagerCoreProps,
  contentElement: HTMLElement,
  manager: WindowManagerObject,
  mode: Accessor<WindowLayoutMode>,
): WindowManagerController {
  const owner = getOwner();
  const pages = createMemo(() =>
    flattenPages(props.sidebarFooter ? [...props.sections, props.sidebarFooter] : props.sections),
  );
  const mountContent = (window: WindowInstance, container: HTMLElement): WindowContent =>
    runWithOwner(owner, () => {
      const [active, setActive] = createSignal(false);
      const [build, dispose] = KeepAlive(() => insert(container, untrack(window.element)), active, "caller");
      build();
      return { setActive: (now: boolean) => void setActive(now), dispose };
    }) as WindowContent;
  const engine = createWindowManagerEngine({
    contentElement,
    document,
    mode,
    workspaceVisible: untrack(() => props.workspaceVisible),
    newInstance: (builder, args) => builder.getNewInstance(args, manager, owner),
    mountContent,
    runOperation: untrack,
  });
  const [state, setState] = createSignal(engine.state(), { equals: false });
  const [shownElement, setShownElement] = createSignal<HTMLElement | undefined>();
  const unsubscribe = engine.subscribe(() => {
    setState(engine.state());
    setShownElement(engine.contentElement());
  });
  Object.assign(manager, {
    open: (builder: Parameters<typeof engine.open>[0], args?: unknown) =>
      engine.open(builder, args).windowPub,
    show: engine.show,
    close: engine.close,
    owner,
  });

  createEffect(() => {
    const builders = pages().map(pageBuilder);
    untrack(() => engine.setPages(builders));
  });
  createEffect(on(() => props.workspaceVisible, engine.setWorkspaceVisible, { defer: true }));
  const goBack = createMemo(() => canGoBack(state()));
  registerBackHandler(engine.back, () => props.workspaceVisible && goBack());
  onCleanup(() => {
    unsubscribe();
    engine.dispose();
  });

  return Object.freeze({
    pages,
    windows: () => state().windows,
    current: () => state().current,
    contentElement: shownElement,
    currentIndex: () => {
      const { current, windows } = state();
      return current ? windows.indexOf(current) : -1;
    },
    canGoBack: goBack,
    openSection: (index: number) => {
      const window = untrack(state).windows[index];
      if (window && index < untrack(pages).length) engine.show(window);
    },
    prefetchSection: (index: number) => {
      const builder = untrack(pages)[index]?.windowBuilder;
      if (builder) runPrefetch(builder, undefined, owner);
    },
    show: engine.show,
    close: engine.close,
    back: engine.back,
    title: (window: WindowInstance) => {
      state();
      return engine.title(window);
    },
  });
}
