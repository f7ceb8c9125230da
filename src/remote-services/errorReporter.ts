import { errorText } from "../tavix/rpcErrors";

/** The details sent with a report: the value's own properties as JSON, or its text form. */
export function errorDetails(value: unknown): string {
  try {
    const json =
      typeof value === "object" && value !== null
        ? JSON.stringify(value, Object.getOwnPropertyNames(value))
        : JSON.stringify(value);
    if (typeof json === "string") return json;
  } catch {
    // not serialisable: fall back to the text form
  }
  return errorText(value);
}

/**
 * Sends the window's uncaught errors and unhandled rejections to the server while one client
 * lasts; returns the stop.
 */
export function startErrorReporter(
  target: Pick<Window, "addEventListener" | "removeEventListener">,
  report: (message: string, details: string) => Promise<unknown>,
): () => void {
  let stopped = false;
  const send = (value: unknown): void => {
    let sent: Promise<unknown>;
    try {
      sent = report(errorText(value), errorDetails(value));
    } catch (error) {
      sent = Promise.reject(error);
    }
    // Logged only: a report of this failure would fail the same way.
    sent.catch((error: unknown) => {
      if (!stopped) console.error("Unable to report frontend error", error);
    });
  };
  const onRejection = (event: PromiseRejectionEvent): void => send(event.reason);
  const onError = (event: ErrorEvent): void => send(event.error);
  target.addEventListener("unhandledrejection", onRejection);
  target.addEventListener("error", onError);
  return () => {
    stopped = true;
    target.removeEventListener("unhandledrejection", onRejection);
    target.removeEventListener("error", onError);
  };
}
