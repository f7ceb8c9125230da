import { createContext, useContext } from "solid-js";
import type {
  WindowBuilder,
  WindowHandle,
  WindowInstance,
  WindowLayout,
  WindowManagerApi,
  WindowManagerObject,
} from "./window-types";
import { runPrefetch } from "./runPrefetch";
import { openPageLink } from "./page-links";

/** The window that contains the caller. */
export const CurrentWindowContext = createContext<WindowInstance>();

/** The manager that encloses the caller. */
export const WindowManagerContext = createContext<WindowManagerObject>();

const DEFAULT_LAYOUT: WindowLayout = Object.freeze({
  mode: "desktop",
  bottomInset: "0px",
  rightInset: "0px",
  portalMount: undefined,
});

/** Layout of the enclosing manager; the defaults hold outside one. */
export const WindowLayoutContext = createContext<WindowLayout>(DEFAULT_LAYOUT);

/** The handle of the window that contains the caller, or nothing outside a window. */
export function useCurrentWindow(): WindowHandle | undefined {
  return useContext(CurrentWindowContext)?.windowPub;
}

/** The layout of the enclosing manager. */
export function useWindowLayout(): WindowLayout {
  return useContext(WindowLayoutContext);
}

/** The enclosing manager's open, link and prefetch operations. */
export function useWindowManager(): WindowManagerApi {
  const manager = useContext(WindowManagerContext);
  if (!manager) throw new Error("useWindowManager called outside scope.");
  return Object.freeze({
    open: <TArgs>(builder: WindowBuilder<TArgs>, args?: TArgs) => manager.open(builder, args),
    openLink: (link: string) => openPageLink(link, manager),
    runPrefetch: <TArgs>(builder: WindowBuilder<TArgs>, args?: TArgs) =>
      runPrefetch(builder, args, manager.owner),
  });
}
