import { createDismissStack, type DismissHandler } from "./dismiss-stack";

const mouseDownListeners = new Set<(event: MouseEvent) => void>();
const dismissStack = createDismissStack();

// Installed once for the document's lifetime: every overlay shares these two listeners.
if (typeof document !== "undefined") {
  document.addEventListener("mousedown", (event) => {
    for (const listener of [...mouseDownListeners]) if (mouseDownListeners.has(listener)) listener(event);
  });
  document.addEventListener("keydown", (event) => dismissStack.handleKeyDown(event));
}

/** Tells the listener about every mouse-down in the document, so floating elements notice outside clicks. */
export function observeDocumentMouseDown(listener: (event: MouseEvent) => void): () => void {
  const own = (event: MouseEvent): void => listener(event);
  mouseDownListeners.add(own);
  return () => void mouseDownListeners.delete(own);
}

/** Puts a surface on top of the dismiss stack; the returned function takes it off. */
export function registerDismissHandler(handler: DismissHandler): () => void {
  return dismissStack.register(handler);
}

export function hasDismissHandlers(): boolean {
  return dismissStack.hasHandlers();
}

/** Tells the listener when the stack turns from empty to non-empty and back. */
export function onDismissAvailabilityChange(listener: (available: boolean) => void): () => void {
  return dismissStack.onAvailabilityChange(listener);
}
