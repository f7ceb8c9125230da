import { setWindowMaximized } from "./window-controls-desktop";
import {
  desktopShell,
  invokeWindow,
  listenWindowEvent,
  type DesktopShell,
} from "./window-controls-desktop-bridge";

export interface PhysicalSize {
  readonly width: number;
  readonly height: number;
}

export interface DesktopStartup {
  readonly signal: AbortSignal;
  /** Settles once the window state is synchronised and the viewport has its final size. */
  readonly ready: Promise<void>;
  readonly reveal: () => Promise<void>;
  readonly dispose: (reason?: unknown) => void;
}

/** How long the start-up waits for the web view to take the window's final size. */
export const VIEWPORT_WAIT_LIMIT_MS = 10_000;

/** The viewport did not reach the window's inner size within the wait limit. */
export class ViewportWaitTimeoutError extends Error {
  readonly code = "viewport_wait_timeout";
  constructor() {
    super("The window did not reach its final size in time.");
    this.name = "ViewportWaitTimeoutError";
  }
}

const matches = (css: number, physical: number, ratio: number): boolean =>
  Math.abs(css * ratio - physical) < ratio;

/** Resolves once the page's viewport, in device pixels, is within one device pixel of `size`. */
export function waitForViewportSize(size: PhysicalSize, signal: AbortSignal): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    if (signal.aborted) {
      reject(signal.reason);
      return;
    }
    const settle = (): void => {
      window.removeEventListener("resize", test);
      signal.removeEventListener("abort", abort);
    };
    const abort = (): void => {
      settle();
      reject(signal.reason);
    };
    function test(): void {
      const ratio = window.devicePixelRatio;
      if (matches(window.innerWidth, size.width, ratio) && matches(window.innerHeight, size.height, ratio)) {
        settle();
        resolve();
      }
    }
    window.addEventListener("resize", test);
    signal.addEventListener("abort", abort);
    test();
  });
}

function readSize(answer: unknown): PhysicalSize {
  const size = answer as Partial<PhysicalSize> | null;
  if (typeof size?.width !== "number" || typeof size.height !== "number") {
    throw new TypeError("The host answered an invalid window size.");
  }
  return { width: size.width, height: size.height };
}

function hostStartup(shell: DesktopShell, waitLimitMs: number): DesktopStartup {
  const controller = new AbortController();
  const { signal } = controller;
  let requests = 0;
  let unsubscribe: (() => Promise<void>) | undefined;

  const dropUnsubscribe = (): void => {
    const remove = unsubscribe;
    unsubscribe = undefined;
    remove?.().catch((error: unknown) => console.error("Window state synchronization failed", error));
  };
  const dispose = (reason?: unknown): void => {
    controller.abort(reason);
    dropUnsubscribe();
  };
  const isAbortReason = (error: unknown): boolean => signal.aborted && error === signal.reason;

  const synchronise = async (): Promise<void> => {
    if (signal.aborted) return;
    const request = ++requests;
    const maximized = await invokeWindow(shell, "is_maximized");
    if (!signal.aborted && request === requests) setWindowMaximized(maximized === true);
  };

  const waitForFinalSize = async (size: PhysicalSize): Promise<void> => {
    // The wait is bounded so that a failed start is reported instead of leaving the window cloaked.
    const bound = new AbortController();
    const timer = setTimeout(() => bound.abort(new ViewportWaitTimeoutError()), waitLimitMs);
    const forward = (): void => bound.abort(signal.reason);
    signal.addEventListener("abort", forward);
    try {
      await waitForViewportSize(size, bound.signal);
    } finally {
      clearTimeout(timer);
      signal.removeEventListener("abort", forward);
    }
  };

  const run = async (): Promise<void> => {
    const remove = await listenWindowEvent(shell, "window-resized", () => {
      synchronise().catch((error: unknown) => {
        if (!isAbortReason(error)) console.error("Window state synchronization failed", error);
      });
    });
    unsubscribe = remove;
    if (signal.aborted) {
      dropUnsubscribe();
      return;
    }
    await synchronise();
    if (signal.aborted) return;
    const size = readSize(await invokeWindow(shell, "inner_size"));
    await waitForFinalSize(size);
  };

  const ready = run().catch((error: unknown) => {
    try {
      // Disposed without a reason of its own, so the caller can tell this failure from a disposal.
      dispose();
    } catch (cleanupError) {
      // The start-up failure is what the caller must see first; the cleanup failure rides along.
      // eslint-disable-next-line preserve-caught-error
      throw new AggregateError([error, cleanupError], "Desktop startup and cleanup failed", { cause: error });
    }
    throw error;
  });

  return Object.freeze({
    signal,
    ready,
    reveal: async () => {
      if (!signal.aborted) await shell.invoke("reveal_desktop_window");
    },
    dispose,
  });
}

/** The start-up controller: inside the host it follows the window state and waits for the final size. */
export function createDesktopStartup(options: { waitLimitMs?: number } = {}): DesktopStartup {
  const shell = desktopShell();
  if (shell) return hostStartup(shell, options.waitLimitMs ?? VIEWPORT_WAIT_LIMIT_MS);
  const controller = new AbortController();
  return Object.freeze({
    signal: controller.signal,
    ready: Promise.resolve(),
    reveal: () => Promise.resolve(),
    dispose: (reason?: unknown) => controller.abort(reason),
  });
}

/** Shown when the start-up failed: the window is revealed all the same, so the user is not left without one. */
export const STARTUP_FAILED_TEXT =
  "Avvio di Vantrel non riuscito del tutto: alcune parti potrebbero non funzionare. Riavvia l'applicazione.";

/**
 * After a failed start: a visible notice on the page and, inside the host, the reveal that the
 * start-up skipped, so that a failure never leaves an invisible window behind.
 */
export async function revealAfterFailure(): Promise<void> {
  const notice = document.createElement("p");
  notice.setAttribute("role", "alert");
  notice.dataset["startupFailure"] = "";
  notice.textContent = STARTUP_FAILED_TEXT;
  Object.assign(notice.style, {
    position: "fixed",
    left: "50%",
    bottom: "1rem",
    transform: "translateX(-50%)",
    margin: "0",
    padding: "0.75rem 1rem",
    "z-index": "99999",
    background: "var(--palette-danger-c6, #b91c1c)",
    color: "var(--palette-on-danger-c6, #ffffff)",
    "border-radius": "4px",
  });
  document.body.append(notice);
  await desktopShell()?.invoke("reveal_desktop_window");
}
