import type { JSX, Owner } from "solid-js";

/** The public handle of one open window; frozen, and inert once the window is closing. */
export interface WindowHandle {
  readonly show: () => void;
  readonly close: () => void;
  /** Adds a callback run each time the window is hidden; returns its remover. */
  readonly onHide: (callback: () => void) => () => void;
  /** Adds a callback run once when the window is closed; returns its remover. */
  readonly onBeforeClose: (callback: () => void) => () => void;
}

/** One open window, owned by the window-manager core. */
export interface WindowInstance {
  id: number;
  visited: boolean;
  readonly title: string;
  /** Builds the content; a no-op once the window is closed. */
  element: () => JSX.Element;
  scrollX: number;
  scrollY: number;
  readonly onHide: (() => void)[];
  readonly onBeforeClose: (() => void)[];
  readonly flagAsDisposing: () => void;
  readonly windowPub: WindowHandle;
}

/** What a window definition needs of the manager that opens it. */
export interface WindowManagerObject {
  open: <TArgs>(builder: WindowBuilder<TArgs>, args?: TArgs) => WindowHandle;
  show: (window: WindowInstance) => void;
  close: (window: WindowInstance) => void;
  /** The reactive owner under which prefetches run. */
  owner: Owner | null;
}

/** An immutable window definition made by `defineWindow`. */
export interface WindowBuilder<TArgs = undefined> {
  readonly getNewInstance: (
    args: TArgs | undefined,
    manager: WindowManagerObject,
    owner: Owner | null,
  ) => WindowInstance;
  readonly _prefetch: (args: TArgs | undefined) => void;
  readonly pageLinkId?: string;
  readonly pageKey?: (args: TArgs | undefined) => string;
  readonly href: (args?: TArgs) => string;
  readonly disposePageLink: () => void;
}

/** The manager as modules see it through `useWindowManager`. */
export interface WindowManagerApi {
  readonly open: <TArgs>(builder: WindowBuilder<TArgs>, args?: TArgs) => WindowHandle;
  readonly openLink: (link: string) => WindowHandle;
  readonly runPrefetch: <TArgs>(builder: WindowBuilder<TArgs>, args?: TArgs) => void;
}

/** "desktop" is the only mode this program mounts. */
export type WindowLayoutMode = "desktop" | "tablet" | "mobile";

export interface WindowLayout {
  readonly mode: WindowLayoutMode;
  readonly bottomInset: string;
  readonly rightInset: string;
  /** The page surface, where page-level portals mount; absent outside a manager. */
  readonly portalMount: HTMLElement | undefined;
}

/** An entry of the section menu or the sidebar footer. */
export interface SectionEntry {
  readonly type: "page" | "submenu";
  readonly title: string;
  readonly description?: string;
  readonly iconSelected?: string;
  readonly iconNotSelected?: string;
  readonly iconShape?: "circle" | "square";
  readonly iconColor?: "theme" | "image";
  /** For pages: the definition of the section window. */
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- section windows take arguments of any shape
  readonly windowBuilder?: WindowBuilder<any>;
  readonly items?: readonly SectionEntry[];
  readonly highlightWhenActive?: boolean;
}
