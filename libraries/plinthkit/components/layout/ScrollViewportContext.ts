import { createContext, useContext, type Accessor } from "solid-js";

/** The element that scrolls around the caller (a `ScrollArea`'s viewport, a window's content). */
export const ScrollViewportContext = createContext<Accessor<HTMLElement | undefined>>(() => undefined);

/** The nearest scroll viewport element, or undefined outside one and before it is mounted. */
export function useScrollViewport(): HTMLElement | undefined {
  return useContext(ScrollViewportContext)();
}
