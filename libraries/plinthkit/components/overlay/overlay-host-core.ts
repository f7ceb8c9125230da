import type { CellFactory } from "../../utils/cell";
import type {
  AnyOverlaySession,
  OverlayDeactivationReason,
  OverlayEngine,
  OverlaySession,
} from "./overlay-engine";
import {
  createOverlayEnginePool,
  type AnyOverlayEnginePool,
  type OverlaySlotPayload,
} from "./overlay-engine-pool";
import type { OverlayLease, OverlayPoolTimers } from "./overlay-instance-pool";
import { throwCollected } from "../../utils/collect-errors";

/** Per attached pool: its engine's name, its slot count and how many slots are open. */
export interface OverlayPoolDiagnostics {
  readonly name: string;
  readonly allocated: number;
  readonly active: number;
}

export interface OverlayHostPlatform {
  readonly cells: CellFactory;
  /** Runs the function as one reactive update. @default a plain call */
  batch?<T>(fn: () => T): T;
  readonly timers?: OverlayPoolTimers;
}

/** The framework-free part of `OverlayHost`: two channels, the attached pools and the host's own pools. */
export interface OverlayHostCore {
  active(): OverlaySession | undefined;
  activate(session: AnyOverlaySession): void;
  release(session: AnyOverlaySession): void;
  deactivate(session: AnyOverlaySession, reason: OverlayDeactivationReason, immediate: boolean): void;
  attachPool(pool: AnyOverlayEnginePool): () => void;
  pools(): readonly AnyOverlayEnginePool[];
  diagnostics(): OverlayPoolDiagnostics[];
  /** Adds a clean-up run on disposal after the channels are cleared and before the pools are disposed. */
  onDispose(cleanup: () => void): void;
  readonly disposed: boolean;
  dispose(): void;
}

interface Active {
  readonly session: AnyOverlaySession;
  readonly lease: OverlayLease<OverlaySlotPayload<unknown>>;
}

interface Channel {
  active: Active | undefined;
  revision: number;
}

/** Makes the host's framework-free core; the adapter passes signal-backed cells and its batch. */
export function createOverlayHostCore(platform: OverlayHostPlatform): OverlayHostCore {
  const batch = platform.batch ?? (<T>(fn: () => T): T => fn());
  const visual: Channel = { active: undefined, revision: 0 };
  const passive: Channel = { active: undefined, revision: 0 };
  const published = platform.cells<OverlaySession | undefined>(undefined);
  const pools = platform.cells<readonly AnyOverlayEnginePool[]>([]);
  const ownPools = new Map<OverlayEngine<unknown>, AnyOverlayEnginePool>();
  const cleanups: (() => void)[] = [];
  let disposed = false;

  const channelOf = (session: AnyOverlaySession): Channel => (session.engine.passive ? passive : visual);

  // Closes the channel's lease (the slot starts its exit) and, when asked, frees the slot at once.
  const clear = (channel: Channel, releaseSlot: boolean): Active | undefined => {
    const entry = channel.active;
    if (!entry) return undefined;
    channel.active = undefined;
    if (channel === visual) published.set(undefined);
    entry.lease.close();
    if (releaseSlot) entry.lease.release();
    return entry;
  };

  const attachPool = (pool: AnyOverlayEnginePool): (() => void) => {
    if (disposed) throw new Error("plinthkit: cannot attach an overlay pool to a disposed host.");
    pools.set([...pools.get(), pool]);
    return () => pools.set(pools.get().filter((p) => p !== pool));
  };

  const poolFor = (session: AnyOverlaySession): AnyOverlayEnginePool => {
    if (session.pool) return session.pool;
    let pool = ownPools.get(session.engine);
    if (!pool) {
      pool = createOverlayEnginePool(session.engine, { attachPool }, platform.cells, platform.timers);
      ownPools.set(session.engine, pool);
    }
    return pool;
  };

  const closeWith = (session: AnyOverlaySession, reason: OverlayDeactivationReason, immediate: boolean) =>
    session.close(reason, immediate);

  const activate = (session: AnyOverlaySession): void => {
    if (disposed) return closeWith(session, "owner-dispose", true);
    const channel = channelOf(session);
    if (channel.active?.session === session) return;
    const revision = ++channel.revision;
    const previous = clear(channel, false);
    if (previous) {
      try {
        closeWith(previous.session, "replacement", false);
      } catch (error) {
        try {
          closeWith(session, "replacement", false);
        } catch (second) {
          throw new AggregateError([error, second], "Overlay replacement cleanup failed", { cause: second });
        }
        throw error;
      }
    }
    if (disposed) return closeWith(session, "owner-dispose", true);
    // The old session's close opened something else: that one wins.
    if (channel.revision !== revision) return closeWith(session, "replacement", false);
    batch(() => {
      const holder: { lease?: OverlayLease<OverlaySlotPayload<unknown>> } = {};
      const requestClose = (reason: OverlayDeactivationReason): void => {
        if (!holder.lease || channel.active?.lease !== holder.lease) return;
        clear(channel, false);
        closeWith(session, reason, false);
      };
      const lease = poolFor(session).acquire({ session, requestClose });
      holder.lease = lease;
      channel.active = { session, lease };
      if (channel === visual) published.set(session);
    });
  };

  const release = (session: AnyOverlaySession): void => {
    const channel = channelOf(session);
    if (channel.active?.session === session) clear(channel, false);
  };

  const deactivate = (
    session: AnyOverlaySession,
    reason: OverlayDeactivationReason,
    immediate: boolean,
  ): void => {
    const channel = channelOf(session);
    if (channel.active?.session !== session) return;
    clear(channel, reason === "owner-dispose");
    closeWith(session, reason, immediate);
  };

  const dispose = (): void => {
    if (disposed) return;
    disposed = true;
    const errors: unknown[] = [];
    const attempt = (step: () => void): void => {
      try {
        step();
      } catch (error) {
        errors.push(error);
      }
    };
    visual.revision++;
    passive.revision++;
    const closing: AnyOverlaySession[] = [];
    for (const channel of [visual, passive]) {
      attempt(() => {
        const entry = clear(channel, true);
        if (entry) closing.push(entry.session);
      });
    }
    for (const session of closing) attempt(() => closeWith(session, "owner-dispose", true));
    for (const cleanup of cleanups.splice(0)) attempt(cleanup);
    for (const pool of [...pools.get(), ...ownPools.values()]) attempt(() => pool.dispose());
    ownPools.clear();
    attempt(() => pools.set([]));
    throwCollected(errors, "Overlay host cleanup failed");
  };

  return Object.freeze({
    active: () => published.get(),
    activate,
    release,
    deactivate,
    attachPool,
    pools: () => pools.get(),
    diagnostics: () =>
      pools.get().map((pool) => ({
        name: pool.definition.debugName,
        allocated: pool.slots().length,
        active: pool.slots().filter((slot) => slot.open()).length,
      })),
    onDispose: (cleanup: () => void) => {
      if (disposed) throw new Error("plinthkit: cannot register an overlay on a disposed host.");
      cleanups.push(cleanup);
    },
    get disposed() {
      return disposed;
    },
    dispose,
  });
}
