import { TavixError } from "./errors";

/** Request slots 0 .. 0xFFFFFFFE; 0xFFFFFFFF stays free for synchronous calls. */
export const MAXIMUM_REQUEST_SLOTS = 0xffffffff;
/** Generations count modulo 2^32 and never reuse 0, which marks connection-level frames. */
const GENERATION_MODULUS = 2 ** 32;
/** A frame whose generation is behind the slot's by less than this answers an earlier use of the slot. */
const STALE_WINDOW = 2 ** 31;

export interface RequestSlot<TRequest> {
  readonly index: number;
  generation: number;
  committed: boolean;
  request: TRequest | undefined;
  detach: (() => void) | undefined;
}

export type Correlation<TRequest> =
  | { readonly kind: "pending"; readonly slot: RequestSlot<TRequest> & { request: TRequest } }
  | { readonly kind: "stale" };

function notPending(): TavixError {
  return new TavixError("REQUEST_NOT_PENDING", "Tavix request ID is not pending");
}

/** The slot table: slots reused last in, first out, each with its own generation. */
export class RequestSlots<TRequest> {
  readonly #slots: RequestSlot<TRequest>[] = [];
  readonly #free: number[] = [];
  readonly #limit: number;

  constructor(limit = MAXIMUM_REQUEST_SLOTS) {
    this.#limit = limit;
  }

  allocate(request: TRequest, signal?: AbortSignal, onAbort?: () => void): RequestSlot<TRequest> {
    const reused = this.#free.pop();
    let slot: RequestSlot<TRequest>;
    if (reused !== undefined) {
      slot = this.#slots[reused] as RequestSlot<TRequest>;
      if (slot.request !== undefined) {
        throw new TavixError("FREE_LIST_CORRUPT", "Tavix pending request free list is corrupt");
      }
    } else {
      if (this.#slots.length >= this.#limit) {
        throw new TavixError("SLOTS_EXHAUSTED", "Tavix request ID slot space is exhausted");
      }
      slot = {
        index: this.#slots.length,
        generation: 1,
        committed: false,
        request: undefined,
        detach: undefined,
      };
      this.#slots.push(slot);
    }
    slot.request = request;
    slot.committed = false;
    if (signal && onAbort) {
      signal.addEventListener("abort", onAbort, { once: true });
      slot.detach = () => signal.removeEventListener("abort", onAbort);
    }
    return slot;
  }

  retire(slot: RequestSlot<TRequest>): void {
    slot.detach?.();
    slot.detach = undefined;
    slot.request = undefined;
    slot.committed = false;
    slot.generation = (slot.generation + 1) % GENERATION_MODULUS || 1;
    this.#free.push(slot.index);
  }

  /** Whether the slot still serves the use that began with this generation. */
  holds(slot: RequestSlot<TRequest>, generation: number, request: TRequest): boolean {
    return slot.generation === generation && slot.request === request;
  }

  correlate(index: number, generation: number): Correlation<TRequest> {
    const slot = this.#slots[index];
    if (generation === 0 || slot === undefined) throw notPending();
    const behind = (slot.generation - generation + GENERATION_MODULUS) % GENERATION_MODULUS;
    if (behind !== 0 && behind < STALE_WINDOW) return { kind: "stale" };
    if (behind !== 0 || slot.request === undefined) throw notPending();
    return { kind: "pending", slot: slot as RequestSlot<TRequest> & { request: TRequest } };
  }

  /** Every slot with a request, for closing. */
  pending(): RequestSlot<TRequest>[] {
    return this.#slots.filter((slot) => slot.request !== undefined);
  }

  /** For tests of generation wrap-around only. */
  slotAt(index: number): RequestSlot<TRequest> | undefined {
    return this.#slots[index];
  }
}
