import type { Accessor } from "solid-js";

/** The native window's controls as the application hands them to the frame. */
export interface DesktopWindowControls {
  readonly isMaximized: Accessor<boolean>;
  readonly minimize: () => unknown;
  readonly toggleMaximize: () => unknown;
  readonly close: () => unknown;
}

export type WindowControlAction = "minimize" | "toggleMaximize" | "close";

/** Runs a control; a failure goes to `onError`, or is dropped when there is none. */
export function runWindowControl(
  controls: DesktopWindowControls | undefined,
  action: WindowControlAction,
  onError: ((action: WindowControlAction, error: unknown) => void) | undefined,
): void {
  if (!controls) return;
  Promise.resolve()
    .then(() => controls[action]())
    .catch((error: unknown) => onError?.(action, error));
}
