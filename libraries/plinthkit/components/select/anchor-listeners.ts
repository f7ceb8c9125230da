import { onCleanup } from "solid-js";

/** Handlers of a select's anchor, by event type. */
export type AnchorHandlers = {
  [K in keyof HTMLElementEventMap]?: (event: HTMLElementEventMap[K]) => void;
};

/**
 * Listens on a select's anchor for as long as the select lives and takes the listeners off again with it,
 * so that a mounted and disposed select leaves nothing attached. Call it from the element's ref.
 */
export function listenOnAnchor(element: HTMLElement, handlers: AnchorHandlers): void {
  const entries = Object.entries(handlers) as [string, EventListener][];
  for (const [type, handler] of entries) element.addEventListener(type, handler);
  onCleanup(() => {
    for (const [type, handler] of entries) element.removeEventListener(type, handler);
  });
}

/** Whether a blur of the anchor moved focus somewhere outside its list (which closes the list). */
export function focusLeftList(event: FocusEvent, listId: string): boolean {
  const next = event.relatedTarget as Node | null;
  return !next || !document.getElementById(listId)?.contains(next);
}
