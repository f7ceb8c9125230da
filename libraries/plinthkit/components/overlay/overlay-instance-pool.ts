import type { Cell, CellFactory } from "../../utils/cell";

/** One reusable overlay instance; its component is built once and shows the value of each lease in turn. */
export interface OverlaySlot<V> {
  readonly index: number;
  /** The current lease's value, or undefined while the slot is free. */
  value(): V | undefined;
  /** True from acquisition until the lease closes. */
  open(): boolean;
  lease(): OverlayLease<V> | undefined;
}

/** One use of a slot: it closes once, and is released once, only after closing. */
export interface OverlayLease<V> {
  readonly slot: OverlaySlot<V>;
  readonly closing: boolean;
  readonly released: boolean;
  close(): void;
  release(): void;
}

export interface OverlayInstancePool<V> {
  /** Every slot ever created, in creation order (a reactive list when the cells are). */
  slots(): readonly OverlaySlot<V>[];
  acquire(value: V): OverlayLease<V>;
  /**
   * What the slot's component says of its exit: "mounted" while it still shows (the slot then waits for
   * "unmounted"), "unmounted" once gone (the slot is released at once if it has closed).
   */
  report(slot: OverlaySlot<V>, state: "mounted" | "unmounted"): void;
  readonly disposed: boolean;
  dispose(): void;
}

export interface OverlayPoolTimers {
  setTimeout(callback: () => void, delay: number): unknown;
  clearTimeout(id: unknown): void;
}

const defaultTimers: OverlayPoolTimers = {
  setTimeout: (callback, delay) => setTimeout(callback, delay),
  clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
};

interface SlotState<V> extends OverlaySlot<V> {
  readonly valueCell: Cell<V | undefined>;
  readonly openCell: Cell<boolean>;
  current: LeaseState<V> | undefined;
  mounted: boolean;
  timer: unknown;
}

interface LeaseState<V> extends OverlayLease<V> {
  closing: boolean;
  released: boolean;
}

/** Slots with leases, reused through a free list; framework-free, reactive through the given cells. */
export function createOverlayInstancePool<V>(
  cells: CellFactory,
  timers: OverlayPoolTimers = defaultTimers,
): OverlayInstancePool<V> {
  const list = cells<readonly SlotState<V>[]>([]);
  const free: SlotState<V>[] = [];
  let disposed = false;

  const cancelTimer = (slot: SlotState<V>): void => {
    if (slot.timer === undefined) return;
    timers.clearTimeout(slot.timer);
    slot.timer = undefined;
  };

  const release = (lease: LeaseState<V>): void => {
    if (lease.released || !lease.closing) return;
    lease.released = true;
    const slot = lease.slot as SlotState<V>;
    cancelTimer(slot);
    if (slot.current !== lease) return;
    slot.current = undefined;
    slot.mounted = false;
    slot.valueCell.set(undefined);
    if (!disposed) free.push(slot);
  };

  const close = (lease: LeaseState<V>): void => {
    const slot = lease.slot as SlotState<V>;
    if (lease.closing || slot.current !== lease) return;
    lease.closing = true;
    slot.openCell.set(false);
    // A component that never says it is still showing is done with its exit on the next turn.
    if (!disposed)
      slot.timer = timers.setTimeout(() => {
        slot.timer = undefined;
        if (!slot.mounted) release(lease);
      }, 0);
  };

  const makeSlot = (): SlotState<V> => {
    const valueCell = cells<V | undefined>(undefined);
    const openCell = cells(false);
    const slot: SlotState<V> = {
      index: list.get().length,
      valueCell,
      openCell,
      current: undefined,
      mounted: false,
      timer: undefined,
      value: () => valueCell.get(),
      open: () => openCell.get(),
      lease: () => slot.current,
    };
    list.set([...list.get(), slot]);
    return slot;
  };

  const acquire = (value: V): OverlayLease<V> => {
    if (disposed) throw new Error("plinthkit: cannot acquire an overlay instance from a disposed pool.");
    const slot = free.pop() ?? makeSlot();
    if (slot.current && !slot.current.released) {
      throw new Error("plinthkit: attempted to reuse a busy overlay instance.");
    }
    cancelTimer(slot);
    const lease: LeaseState<V> = {
      slot,
      closing: false,
      released: false,
      close: () => close(lease),
      release: () => release(lease),
    };
    slot.current = lease;
    slot.mounted = false;
    slot.valueCell.set(value);
    slot.openCell.set(true);
    return lease;
  };

  const report = (target: OverlaySlot<V>, state: "mounted" | "unmounted"): void => {
    const slot = target as SlotState<V>;
    const lease = slot.current;
    if (!lease) return;
    slot.mounted = state === "mounted";
    if (!slot.mounted && lease.closing) release(lease);
  };

  return Object.freeze({
    slots: () => list.get(),
    acquire,
    report,
    get disposed() {
      return disposed;
    },
    dispose: () => {
      if (disposed) return;
      disposed = true;
      free.length = 0;
      for (const slot of list.get()) cancelTimer(slot);
    },
  });
}
