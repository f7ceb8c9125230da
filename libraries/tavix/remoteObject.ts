import { TavixError, TavixErrorCode, TavixRemoteError } from "./errors";

/** What a remote object needs of its client. */
export interface RemoteObjectHost {
  releaseObject(id: bigint): Promise<void>;
  withSignal<T>(signal: AbortSignal, run: () => T): T;
  readonly ambientSignal: AbortSignal | undefined;
}

type Custody = "unclaimed" | "available" | "consuming" | "retired";

interface Record {
  state: Custody;
  adopted: boolean;
}

const released = new FinalizationRegistry<{ host: RemoteObjectHost; id: bigint; record: Record }>(
  ({ host, id, record }) => {
    if (record.state === "retired") return;
    record.state = "retired";
    host.releaseObject(id).catch(() => undefined);
  },
);

/** A server object returned by a call; released when disposed or lost to garbage collection. */
export class TavixRemoteObject {
  readonly id: bigint;
  readonly #host: RemoteObjectHost;
  readonly #record: Record = { state: "unclaimed", adopted: false };
  readonly #own = new AbortController();

  constructor(host: RemoteObjectHost, id: bigint) {
    this.#host = host;
    this.id = id;
    released.register(this, { host, id, record: this.#record }, this);
  }

  get state(): Custody {
    return this.#record.state;
  }

  /** Claims the object for the wrapper type that will call it. */
  adopt(): this {
    const record = this.#record;
    if (record.state === "retired" && !record.adopted) {
      throw new TavixError("OBJECT_RETIRED", "Tavix remote object was retired during construction");
    }
    if (record.state !== "unclaimed") {
      throw new TavixError("OBJECT_ADOPTED", "Tavix remote object is already adopted or retired");
    }
    record.state = "available";
    record.adopted = true;
    return this;
  }

  /** The resource id to target in a call. */
  target(): bigint {
    if (this.#record.state !== "available") {
      throw new TavixError("OBJECT_UNAVAILABLE", "Tavix remote object is disposed or consuming");
    }
    return this.id;
  }

  /** Runs the one call that consumes the object, under the ambient signal joined with the object's own. */
  async consume<T>(run: (target: bigint) => Promise<T>): Promise<T> {
    const target = this.target();
    this.#record.state = "consuming";
    const ambient = this.#host.ambientSignal;
    const signal = ambient ? AbortSignal.any([ambient, this.#own.signal]) : this.#own.signal;
    try {
      return await this.#host.withSignal(signal, () => run(target));
    } finally {
      this.#record.state = "retired";
      released.unregister(this);
    }
  }

  /** Releases the object; a consuming call in progress is aborted. */
  dispose(): Promise<void> {
    const record = this.#record;
    if (record.state === "retired") return Promise.resolve();
    if (record.state === "consuming") {
      this.#own.abort(new TavixRemoteError(TavixErrorCode.Cancelled, "Tavix consuming object was disposed"));
    }
    record.state = "retired";
    released.unregister(this);
    return this.#host.releaseObject(this.id);
  }
}
