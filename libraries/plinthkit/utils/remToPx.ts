import { createSignal, type Accessor } from "solid-js";
import { observeResize } from "./observers";

/** Browsers' default root font size, used until the probe has been measured. */
const DEFAULT_REM_PX = 16;

const [size, setSize] = createSignal(DEFAULT_REM_PX);
let probe: HTMLElement | undefined;

/** The pixel size of 1rem, followed through a hidden probe element that is created once. */
export function remToPx(): Accessor<number> {
  if (!probe) {
    probe = document.createElement("div");
    probe.setAttribute("aria-hidden", "true");
    Object.assign(probe.style, {
      position: "fixed",
      visibility: "hidden",
      pointerEvents: "none",
      border: "none",
      padding: "0",
      width: "0",
      height: "1rem",
    });
    document.body.appendChild(probe);
    observeResize(probe, (entry) => setSize(entry.contentRect.height));
  }
  return size;
}
