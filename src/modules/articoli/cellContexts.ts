import { createRoot, onCleanup, type JSX, type Owner } from "solid-js";

/**
 * Builds a table cell's content (or an open row) under `owner`'s contexts (session, connection, window
 * manager): the table builds them in roots of their own, which see none. The content goes with the cell.
 */
export function withContexts(owner: Owner | null, build: () => JSX.Element): JSX.Element {
  let dispose: () => void = () => undefined;
  const element = createRoot((end) => {
    dispose = end;
    return build();
  }, owner ?? undefined);
  onCleanup(dispose);
  return element;
}
