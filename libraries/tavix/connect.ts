import { decodeErrorBody } from "./codec";
import { asClosedError, joinErrors, raiseAsync, TavixAggregateError, TavixError } from "./errors";
import { FRAME_ALIGNMENT, FrameKind, HEADER_BYTES, readFrame, writeFrameHeader } from "./frame";
import { acceptHelloAck, type AcceptedHelloAck } from "./helloAck";
import { checkManifest, type ManifestEntry, type TavixManifest } from "./manifest";
import type { RouteTable } from "./routes";
import { abortReservation, type TavixTransport, type TransportReservation } from "./transport";

export type { TavixManifest } from "./manifest";

interface ConnectOptions {
  readonly signal?: AbortSignal;
  readonly maximumMessageBytes: number;
}

/** What connect needs of the client it builds. */
interface Attachable {
  readonly receive: (frame: Uint8Array) => void;
  readonly closed: (error: unknown) => void;
  close(error: unknown): void;
}

const ignore = (): void => undefined;

function detach(transport: TavixTransport, failures: unknown[]): void {
  try {
    transport.setReceiver(ignore);
  } catch (error) {
    failures.push(error);
  }
  try {
    transport.setCloseReceiver?.(ignore);
  } catch (error) {
    failures.push(error);
  }
}

function invalidFrame(): TavixError {
  return new TavixError("HANDSHAKE_FRAME", "Tavix connection received an invalid handshake frame");
}

/** The first received frame decides: a HelloAck to check, or an Error to fail with. */
function answerOf(
  frame: Uint8Array,
  limit: number,
  manifest: TavixManifest,
  entries: readonly ManifestEntry[],
) {
  const { header, body } = readFrame(frame, limit);
  const connectionLevel =
    header.route === 0 &&
    header.requestSlot === 0 &&
    header.requestGeneration === 0 &&
    header.resourceSlot === 0 &&
    header.resourceGeneration === 0;
  if (!connectionLevel) throw invalidFrame();
  if (header.kind === FrameKind.Error) throw decodeErrorBody(body);
  if (header.kind !== FrameKind.HelloAck) throw invalidFrame();
  return acceptHelloAck(body, manifest, entries);
}

/** Sends the hello and waits for the first of: the answer, a commit failure, the abort, the close. */
function handshake(
  transport: TavixTransport,
  manifest: TavixManifest,
  options: ConnectOptions,
): Promise<AcceptedHelloAck> {
  const { hello, entries } = checkManifest(manifest, options.maximumMessageBytes);
  const signal = options.signal;
  if (signal?.aborted) return Promise.reject(signal.reason);
  return new Promise((resolve, reject) => {
    let decided = false;
    let answered = false;
    let accepted: AcceptedHelloAck | undefined;
    let committed = false;
    let reservation: TransportReservation | undefined;

    const cleanUp = (): unknown[] => {
      const failures: unknown[] = [];
      detach(transport, failures);
      signal?.removeEventListener("abort", onAbort);
      if (!committed) {
        try {
          abortReservation(reservation);
        } catch (error) {
          failures.push(error);
        }
      }
      return failures;
    };
    const fail = (error: unknown): void => {
      if (decided) {
        raiseAsync(
          new TavixAggregateError("HANDSHAKE_LATE", [error], "Tavix handshake setup failed after retirement"),
        );
        return;
      }
      decided = true;
      reject(joinErrors("HANDSHAKE_CLEANUP", "Tavix handshake and cleanup failed", [error, ...cleanUp()]));
    };
    const succeedWhenReady = (): void => {
      if (decided || !accepted || !committed) return;
      decided = true;
      const failures = cleanUp();
      if (failures.length > 0)
        reject(joinErrors("HANDSHAKE_CLEANUP", "Tavix handshake and cleanup failed", failures));
      else resolve(accepted);
    };
    function onAbort(): void {
      fail(signal?.reason);
    }

    try {
      signal?.addEventListener("abort", onAbort, { once: true });
      transport.setReceiver((frame) => {
        if (decided || answered) return;
        answered = true;
        try {
          accepted = answerOf(frame, options.maximumMessageBytes, manifest, entries);
        } catch (error) {
          fail(error);
          return;
        }
        succeedWhenReady();
      });
      transport.setCloseReceiver?.((error) => fail(asClosedError(error)));
      reservation = transport.reserve(HEADER_BYTES + hello.byteLength, FRAME_ALIGNMENT);
      writeFrameHeader(reservation.bytes, 0, FrameKind.Hello, 0, hello.byteLength, 0n, 0n);
      reservation.bytes.set(hello, HEADER_BYTES);
      const result = reservation.commit(HEADER_BYTES + hello.byteLength);
      const done = (): void => {
        committed = true;
        succeedWhenReady();
      };
      if (result instanceof Promise) result.then(done, fail);
      else done();
    } catch (error) {
      fail(error);
    }
  });
}

/** Runs the handshake, then builds the client and attaches it to the transport. */
export async function connectClient<TClient extends Attachable>(
  transport: TavixTransport,
  manifest: TavixManifest,
  options: ConnectOptions,
  build: (table: RouteTable, maximumMessageBytes: number) => TClient,
): Promise<TClient> {
  const accepted = await handshake(transport, manifest, options);
  const client = build(accepted.table, Math.min(options.maximumMessageBytes, accepted.maximumMessageBytes));
  try {
    if (options.signal?.aborted) throw options.signal.reason;
    transport.setReceiver(client.receive);
    transport.setCloseReceiver?.(client.closed);
  } catch (error) {
    const failures: unknown[] = [error];
    try {
      client.close(error);
    } catch (closing) {
      failures.push(closing);
    }
    detach(transport, failures);
    throw joinErrors("CLIENT_SETUP", "Tavix client setup and cleanup failed", failures);
  }
  return client;
}
