import type { CellFactory } from "../../utils/cell";
import type { OverlayEngine, OverlayDeactivationReason, OverlaySession } from "./overlay-engine";
import {
  createOverlayInstancePool,
  type OverlayInstancePool,
  type OverlayLease,
  type OverlayPoolTimers,
  type OverlaySlot,
} from "./overlay-instance-pool";

/** The value of a lease: the session shown by the slot and its way to ask for closing. */
export interface OverlaySlotPayload<P = unknown> {
  readonly session: OverlaySession<P>;
  requestClose(reason: OverlayDeactivationReason): void;
}

/** Where an engine pool attaches itself so that its slots are rendered. */
export interface OverlayPoolAttachment {
  attachPool(pool: AnyOverlayEnginePool): () => void;
}

/** The slots of one engine, attached to a host on first use. */
export interface OverlayEnginePool<P = unknown> {
  readonly definition: OverlayEngine<P>;
  slots(): readonly OverlaySlot<OverlaySlotPayload<P>>[];
  acquire(payload: OverlaySlotPayload<P>): OverlayLease<OverlaySlotPayload<P>>;
  report(slot: OverlaySlot<OverlaySlotPayload<P>>, state: "mounted" | "unmounted"): void;
  readonly disposed: boolean;
  dispose(): void;
}

/** A pool of one engine's slots that attaches itself to the host on its first acquisition. */
export function createOverlayEnginePool<P>(
  definition: OverlayEngine<P>,
  host: OverlayPoolAttachment,
  cells: CellFactory,
  timers?: OverlayPoolTimers,
): OverlayEnginePool<P> {
  const instances: OverlayInstancePool<OverlaySlotPayload<P>> = createOverlayInstancePool(cells, timers);
  let detach: (() => void) | undefined;
  let disposed = false;

  const pool: OverlayEnginePool<P> = Object.freeze({
    definition,
    slots: () => instances.slots(),
    acquire: (payload: OverlaySlotPayload<P>) => {
      if (disposed) {
        throw new Error("plinthkit: cannot acquire an overlay instance from a disposed engine pool.");
      }
      detach ??= host.attachPool(pool);
      return instances.acquire(payload);
    },
    report: (slot: OverlaySlot<OverlaySlotPayload<P>>, state: "mounted" | "unmounted") =>
      instances.report(slot, state),
    get disposed() {
      return disposed;
    },
    dispose: () => {
      if (disposed) return;
      disposed = true;
      instances.dispose();
      const undo = detach;
      detach = undefined;
      undo?.();
    },
  });
  return pool;
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the host renders pools of every engine, each with its own payload
export type AnyOverlayEnginePool = OverlayEnginePool<any>;
