import { createSignal, onCleanup, type Accessor } from "solid-js";
import { useOverlayHost } from "../overlay/overlay-context";
import type { SharedOverlayPool } from "../overlay/overlay-definition";
import type { OverlayDeactivationReason, OverlaySession } from "../overlay/overlay-engine";
import type { SelectionListController, SelectionListOptions } from "./SelectionListPopup";

/** The row limits of a select's props, read live. */
export interface SelectionListLimits {
  readonly minItemShowCount?: number | undefined;
  readonly maxItemShowCount?: number | undefined;
}

/** What a select gives its list: its options but the controller link, with its props' row limits. */
export type SelectionListRequest = Omit<SelectionListOptions, "connect" | "maxRows" | "minRows"> & {
  readonly limits: SelectionListLimits;
};

/** A select's hold on its list: one host session while the list is open. */
export interface SelectionListSession {
  readonly open: Accessor<boolean>;
  /** Opens the list against the request's anchor; nothing while it is open or without an anchor. */
  show(): void;
  /** Closes the list; `immediate` closes skip the select's close notification. */
  hide(reason: OverlayDeactivationReason, immediate: boolean): void;
  /** Forwards a key press of the anchor to the open list; true when consumed. */
  handleKey(event: KeyboardEvent): boolean;
  /** The active option's id while the list is open. */
  readonly activeId: Accessor<string | undefined>;
}

/**
 * Ties a select to the shared list pool of the nearest host for as long as the select lives; each opening
 * is a session on the host, closed with "owner-dispose" when the select goes. `onClosed` hears every close,
 * whoever asked for it (Escape, outside press, another overlay replacing it, the select itself).
 */
export function createSelectionListSession(
  pool: SharedOverlayPool<SelectionListOptions>,
  request: SelectionListRequest,
  onClosed: (immediate: boolean) => void,
): SelectionListSession {
  const host = useOverlayHost();
  const shared = pool.acquire(host);
  const [session, setSession] = createSignal<OverlaySession<SelectionListOptions>>();
  const [controller, setController] = createSignal<SelectionListController>();

  const connect = (next: SelectionListController): (() => void) => {
    setController(() => next);
    return () => setController((now) => (now === next ? undefined : now));
  };
  // The request's getters stay live: the list reads the select's current items and state.
  const payload = Object.defineProperties(
    {},
    {
      ...Object.getOwnPropertyDescriptors(request),
      connect: { value: connect },
      maxRows: { get: () => request.limits.maxItemShowCount },
      minRows: { get: () => request.limits.minItemShowCount },
    },
  ) as SelectionListOptions;

  const show = (): void => {
    if (session() || !request.anchor) return;
    const own: OverlaySession<SelectionListOptions> = Object.freeze({
      id: Symbol(request.id),
      engine: shared.pool.definition,
      pool: shared.pool,
      payload,
      close: (_reason: OverlayDeactivationReason, immediate: boolean) => {
        if (session() !== own) return;
        setSession(undefined);
        onClosed(immediate);
      },
    });
    setSession(own);
    host.activate(own);
  };

  const hide = (reason: OverlayDeactivationReason, immediate: boolean): void => {
    const own = session();
    if (!own) return;
    host.deactivate(own, reason, immediate);
    // A session that is no longer the host's active one is closed here.
    own.close(reason, immediate);
  };

  onCleanup(() => {
    hide("owner-dispose", true);
    shared.release();
  });

  return Object.freeze({
    open: () => session() !== undefined,
    show,
    hide,
    handleKey: (event: KeyboardEvent) => controller()?.handleKey(event) ?? false,
    activeId: () => (session() ? controller()?.activeId() : undefined),
  });
}
