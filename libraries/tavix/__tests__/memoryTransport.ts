import { TavixClient, type TavixClientOptions } from "../client";
import { readFrameUnchecked, requestIdOf, resourceIdOf, type FrameHeader } from "../frame";
import type { RouteTable } from "../routes";
import type { TavixTransport, TransportReservation } from "../transport";

export interface SentFrame {
  readonly header: FrameHeader;
  readonly body: Uint8Array;
  readonly requestId: bigint;
  readonly resourceId: bigint;
}

type CommitMode = "sync" | "async" | "throw" | "reject";

/** An in-memory transport: records what the client sends and lets a test play the server. */
export class MemoryTransport implements TavixTransport {
  readonly sent: SentFrame[] = [];
  readonly aborted: Uint8Array[] = [];
  readonly terminated: unknown[] = [];
  commitMode: CommitMode = "sync";
  /** Commits waiting for `settleCommits` in async mode. */
  readonly #pendingCommits: (() => void)[] = [];
  #receiver: ((frame: Uint8Array) => void) | undefined;
  #closeReceiver: ((error: unknown) => void) | undefined;
  /** Called after every sent frame, so a scripted peer can answer. */
  onSend: ((frame: SentFrame) => void) | undefined;

  setReceiver(receive: (frame: Uint8Array) => void): void {
    this.#receiver = receive;
  }

  setCloseReceiver(closed: (error: unknown) => void): void {
    this.#closeReceiver = closed;
  }

  reserve(size: number): TransportReservation {
    const bytes = new Uint8Array(size);
    let finished = false;
    const record = (length: number): void => {
      const copy = bytes.slice(0, length);
      const { header, body } = readFrameUnchecked(copy);
      const frame = { header, body, requestId: requestIdOf(header), resourceId: resourceIdOf(header) };
      this.sent.push(frame);
      this.onSend?.(frame);
    };
    return {
      bytes,
      commit: (length: number) => {
        if (finished) throw new Error("reservation already finished");
        finished = true;
        switch (this.commitMode) {
          case "throw":
            finished = false;
            throw new Error("commit failed");
          case "reject":
            return Promise.reject(new Error("commit failed"));
          case "async":
            return new Promise<void>((resolve) => {
              this.#pendingCommits.push(() => {
                record(length);
                resolve();
              });
            });
          case "sync":
            record(length);
        }
      },
      abort: () => {
        if (!finished) this.aborted.push(bytes);
        finished = true;
      },
    };
  }

  terminate(error: unknown): void {
    this.terminated.push(error);
  }

  settleCommits(): void {
    for (const settle of this.#pendingCommits.splice(0)) settle();
  }

  /** Delivers a frame; returns what the receiver threw, if anything. */
  deliver(frame: Uint8Array): unknown {
    try {
      this.#receiver?.(frame);
      return undefined;
    } catch (error) {
      return error;
    }
  }

  close(error?: unknown): void {
    this.#closeReceiver?.(error);
  }

  kinds(): number[] {
    return this.sent.map((frame) => frame.header.kind);
  }
}

export const ROUTES: RouteTable = {
  routes: new Map([
    ["1", 7],
    ["a".repeat(64), 7],
  ]),
  partial: new Map(),
};

/** A client on a memory transport, built as connect would build it. */
export function clientOn(
  options: Partial<TavixClientOptions> = {},
  table: RouteTable = ROUTES,
): { client: TavixClient; transport: MemoryTransport } {
  const transport = new MemoryTransport();
  const merged = { maximumMessageBytes: 4096, ...options };
  const client = new TavixClient(transport, merged, table, merged.maximumMessageBytes);
  transport.setReceiver(client.receive);
  transport.setCloseReceiver(client.closed);
  return { client, transport };
}

/** Settles pending microtasks and promise callbacks. */
export async function flush(): Promise<void> {
  for (let i = 0; i < 5; i++) await new Promise<void>((resolve) => setImmediate(resolve));
}

/** Keeps a promise's rejection observed, and lets the test read its outcome later. */
export function observe<T>(promise: Promise<T>): {
  readonly outcome: { value?: T; error?: unknown; settled: boolean };
} {
  const outcome: { value?: T; error?: unknown; settled: boolean } = { settled: false };
  promise.then(
    (value) => Object.assign(outcome, { value, settled: true }),
    (error: unknown) => Object.assign(outcome, { error, settled: true }),
  );
  return { outcome };
}
