import { createContext } from "solid-js";

/** Lets the chrome hand the content area up to the frame, which provides it as the scroll viewport. */
export const FrameScrollContext = createContext<(element: HTMLElement | undefined) => void>(() => {});
