import type { DesktopShell, DesktopShellEvent } from "../window-controls-desktop-bridge";

interface Pending {
  readonly command: string;
  readonly resolve: (value: unknown) => void;
  readonly reject: (error: unknown) => void;
}

/** A host bridge whose answers the test gives by hand, in any order. */
export interface FakeShell extends DesktopShell {
  readonly calls: { command: string; args: Record<string, unknown> | undefined }[];
  readonly pending: Pending[];
  /** Answers the oldest pending call of `command`. */
  answer(command: string, value: unknown, which?: "oldest" | "newest"): void;
  fail(command: string, error: unknown): void;
  emit(event: string, payload?: unknown): void;
}

export function installFakeShell(): FakeShell {
  const callbacks = new Map<number, (event: DesktopShellEvent) => void>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let nextId = 1;
  const calls: FakeShell["calls"] = [];
  const pending: Pending[] = [];
  const take = (command: string, which: "oldest" | "newest" = "oldest"): Pending => {
    const matching = pending.filter((entry) => entry.command === command);
    const entry = which === "oldest" ? matching[0] : matching[matching.length - 1];
    if (!entry) throw new Error(`no pending ${command}`);
    pending.splice(pending.indexOf(entry), 1);
    return entry;
  };
  const shell: FakeShell = {
    metadata: { currentWindow: { label: "main" } },
    calls,
    pending,
    invoke(command, args) {
      calls.push({ command, args });
      if (command === "event:listen") {
        const id = nextId++;
        listeners.set(id, { event: String(args?.event), handler: Number(args?.handler) });
        return Promise.resolve(id);
      }
      if (command === "event:unlisten") {
        listeners.delete(Number(args?.eventId));
        return Promise.resolve(null);
      }
      return new Promise((resolve, reject) => pending.push({ command, resolve, reject }));
    },
    registerCallback(callback) {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    removeCallback(handler) {
      callbacks.delete(handler);
    },
    answer(command, value, which) {
      take(command, which).resolve(value);
    },
    fail(command, error) {
      take(command).reject(error);
    },
    emit(event, payload) {
      for (const [id, listener] of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({ event, id, payload });
      }
    },
  };
  Object.assign(globalThis, { __VANTREL_DESKTOP__: true, __VANTREL_SHELL__: shell });
  return shell;
}

export function removeFakeShell(): void {
  const host = globalThis as Record<string, unknown>;
  delete host.__VANTREL_DESKTOP__;
  delete host.__VANTREL_SHELL__;
}

/** Lets pending promise callbacks run. */
export const flush = async (): Promise<void> => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};
