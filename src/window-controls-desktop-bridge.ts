// The host's injected script bridge, as the start-up and the window controls use it. Outside the host
// there is no shell and everything built on it stays inert.

export interface DesktopShell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  registerCallback(callback: (event: DesktopShellEvent) => void, once?: boolean): number;
  removeCallback(handler: number): void;
  readonly metadata: { readonly currentWindow: { readonly label: string } };
}

export interface DesktopShellEvent {
  readonly event: string;
  readonly id: number;
  readonly payload: unknown;
}

interface DesktopGlobal {
  __VANTREL_DESKTOP__?: unknown;
  __VANTREL_SHELL__?: DesktopShell;
}

/** The host's shell when the page runs inside the host, else undefined. */
export function desktopShell(): DesktopShell | undefined {
  const host = globalThis as DesktopGlobal;
  return host.__VANTREL_DESKTOP__ === true ? host.__VANTREL_SHELL__ : undefined;
}

/** A window command on the page's own window. */
export function invokeWindow(shell: DesktopShell, command: string): Promise<unknown> {
  return shell.invoke(`window:${command}`, { label: shell.metadata.currentWindow.label });
}

/** Subscribes to an event of the page's own window; resolves to the remover. */
export async function listenWindowEvent(
  shell: DesktopShell,
  event: string,
  callback: (event: DesktopShellEvent) => void,
): Promise<() => Promise<void>> {
  const handler = shell.registerCallback(callback);
  let eventId: unknown;
  try {
    eventId = await shell.invoke("event:listen", {
      event,
      target: shell.metadata.currentWindow.label,
      handler,
    });
  } catch (error) {
    shell.removeCallback(handler);
    throw error;
  }
  return async () => {
    try {
      await shell.invoke("event:unlisten", { event, eventId });
    } finally {
      shell.removeCallback(handler);
    }
  };
}
