import { createContext, createEffect, getOwner, on, onCleanup, useContext, type Accessor } from "solid-js";
import { useIsMounted } from "../../utils/KeepAlive";
import type { OverlayDefinition } from "./overlay-definition";
import type { AnyOverlaySession, OverlayDeactivationReason, OverlaySession } from "./overlay-engine";
import type { AnyOverlayEnginePool } from "./overlay-engine-pool";
import type { OverlayPoolDiagnostics } from "./overlay-host-core";
import { throwCollected } from "../../utils/collect-errors";

/** A set-up overlay definition: its shared value and how to let it go. */
export interface OverlayRegistration<T> {
  readonly value: T;
  dispose(): void;
}

/** What `OverlayHost` gives the components under it. */
export interface OverlayHostApi {
  readonly active: Accessor<OverlaySession | undefined>;
  activate(session: AnyOverlaySession): void;
  release(session: AnyOverlaySession): void;
  deactivate(session: AnyOverlaySession, reason: OverlayDeactivationReason, immediate: boolean): void;
  register<T>(
    definition: OverlayDefinition<T, never>,
    owner: ReturnType<typeof getOwner>,
  ): OverlayRegistration<T>;
  attachPool(pool: AnyOverlayEnginePool): () => void;
  diagnostics(): OverlayPoolDiagnostics[];
  /** The host's own API object; shared pools are keyed by it. */
  readonly identity: OverlayHostApi;
}

export const OverlayHostContext = createContext<OverlayHostApi>();

/**
 * The nearest host's API, tied to the caller: the caller's active sessions close with "owner-dispose"
 * when it is disposed or its keep-alive content is hidden, and a hidden or disposed caller cannot open one.
 */
export function useOverlayHost(): OverlayHostApi {
  const host = useContext(OverlayHostContext);
  if (!host) throw new Error("plinthkit: this component requires an ancestor <OverlayHost>.");
  const mounted = useIsMounted();
  // The last session opened per channel: a caller has at most one active session on each.
  const mine = new Map<boolean, AnyOverlaySession>();
  let gone = false;

  const closeMine = (): void => {
    const sessions = [...mine.values()];
    mine.clear();
    const errors: unknown[] = [];
    for (const session of sessions) {
      try {
        host.deactivate(session, "owner-dispose", true);
      } catch (error) {
        errors.push(error);
      }
    }
    throwCollected(errors, "Overlay owner cleanup failed");
  };

  if (getOwner()) {
    onCleanup(() => {
      gone = true;
      closeMine();
    });
    createEffect(on(mounted, (now) => void (now || closeMine()), { defer: true }));
  }

  return Object.freeze({
    ...host,
    activate: (session: AnyOverlaySession) => {
      if (gone || !mounted()) return session.close("owner-dispose", true);
      mine.set(session.engine.passive, session);
      host.activate(session);
    },
    identity: host.identity,
  });
}
