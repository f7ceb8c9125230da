import { createSignal, type Accessor } from "solid-js";
import { desktopShell, invokeWindow } from "./window-controls-desktop-bridge";

export interface WindowControls {
  /** The last known maximized state of the page's window. */
  readonly isMaximized: Accessor<boolean>;
  readonly minimize: () => Promise<unknown> | undefined;
  readonly toggleMaximize: () => Promise<void>;
  readonly close: () => Promise<unknown> | undefined;
}

const [isMaximized, setIsMaximized] = createSignal(false);

/** Stores the window's maximized state as the frame shows it. */
export function setWindowMaximized(maximized: boolean): void {
  setIsMaximized(maximized);
}

const shell = desktopShell();

/** The controls of the page's native window; they do nothing outside the host. */
export const windowControls: WindowControls = Object.freeze({
  isMaximized,
  minimize: () => (shell ? invokeWindow(shell, "minimize") : undefined),
  toggleMaximize: async () => {
    if (!shell) return;
    await invokeWindow(shell, "toggle_maximize");
    // No resize event is guaranteed after the toggle, so the state is read back at once.
    setWindowMaximized((await invokeWindow(shell, "is_maximized")) === true);
  },
  close: () => (shell ? invokeWindow(shell, "close") : undefined),
});
