import { describe, expect, it, vi } from "vitest";
import type { ExportDestination } from "../table-export-destination";
import { createTableExportRunner, type ExportByteStream } from "../useTableExportRunner";

const NO_CONNECTION = "Connessione non disponibile.";

function setup(
  options: {
    chunks?: (Uint8Array | Error)[];
    failWrite?: boolean;
    failAbort?: boolean;
    present?: () => boolean;
  } = {},
) {
  const log: string[] = [];
  const chunks = options.chunks ?? [new Uint8Array([1]), new Uint8Array([2])];
  let index = 0;
  const stream: ExportByteStream = {
    next: vi.fn(async () => {
      const chunk = chunks[index++];
      log.push(`next:${index}`);
      if (chunk instanceof Error) throw chunk;
      return chunk ? { done: false as const, value: chunk } : { done: true as const, value: undefined };
    }),
    cancel: vi.fn(async () => void log.push("cancel")),
  };
  const destination: ExportDestination = {
    write: vi.fn(async (chunk: Uint8Array) => {
      await Promise.resolve();
      if (options.failWrite) throw new Error("disk full");
      log.push(`write:${chunk[0]}`);
    }),
    close: vi.fn(async () => void log.push("close")),
    abort: vi.fn(async () => {
      log.push("abort");
      if (options.failAbort) throw new Error("abort failed");
    }),
  };
  const presentRequestFailure = vi.fn<(error: unknown, signal: AbortSignal) => boolean>(
    options.present ?? ((error: unknown) => error instanceof Error && error.message.startsWith("remote")),
  );
  const open = vi.fn(async () => ({ stream }));
  const choose = vi.fn(async () => destination);
  return { log, stream, destination, presentRequestFailure, open, choose };
}

function runner(s: ReturnType<typeof setup>, connected = true) {
  return createTableExportRunner(
    {
      openScope: (signal) => {
        if (!connected) throw new Error(NO_CONNECTION);
        return { signal, invoke: (work) => work(), call: (descriptor) => descriptor.execute() };
      },
      presentRequestFailure: (error, signal) => s.presentRequestFailure(error, signal),
    },
    s.choose,
  );
}

const run = (s: ReturnType<typeof setup>, signal = new AbortController().signal, connected = true) =>
  runner(s, connected)(signal, s.open, "giacenze.xlsx", "xlsx", "application/x");

describe("table export runner", () => {
  it("writes each chunk before asking for the next, then closes", async () => {
    const s = setup();
    await run(s);
    expect(s.log).toEqual(["next:1", "write:1", "next:2", "write:2", "next:3", "close"]);
    expect(s.choose.mock.calls[0]?.slice(0, 2)).toEqual([
      "giacenze.xlsx",
      {
        extension: "xlsx",
        mediaType: "application/x",
        description: "Cartella di lavoro Excel",
        variant: "Xlsx",
      },
    ]);
  });

  it("without a connection presents the failure and opens no dialog", async () => {
    const s = setup({ present: () => true });
    await run(s, undefined, false);
    expect(s.presentRequestFailure.mock.calls[0]?.[0]).toHaveProperty("message", NO_CONNECTION);
    expect(s.choose).not.toHaveBeenCalled();
  });

  it("makes no server call when the dialog is cancelled", async () => {
    const s = setup();
    s.choose.mockResolvedValueOnce(null as never);
    await run(s);
    expect(s.open).not.toHaveBeenCalled();
  });

  it("presents a server error mid-transfer once and aborts the destination", async () => {
    const s = setup({ chunks: [new Uint8Array([1]), new Error("remote failure")] });
    await run(s);
    expect(s.presentRequestFailure).toHaveBeenCalledTimes(1);
    expect(s.log).toEqual(["next:1", "write:1", "next:2", "cancel", "abort"]);
    expect(s.destination.close).not.toHaveBeenCalled();
  });

  it.each([
    [{ failWrite: true }, "disk full", Error],
    [{ failWrite: true, failAbort: true }, "Table export and cleanup failed", AggregateError],
    [
      {
        chunks: [new Error("remote x")],
        present: () => {
          throw new Error("no host");
        },
      },
      "Table transfer failure presentation failed",
      AggregateError,
    ],
    [{ chunks: [new Error("local bug")] }, "local bug", Error],
  ])("raises what cannot be presented (%#)", async (options, message, type) => {
    const s = setup(options as Parameters<typeof setup>[0]);
    const failure = run(s);
    await expect(failure).rejects.toThrow(message);
    await expect(failure).rejects.toBeInstanceOf(type);
    expect(s.destination.abort).toHaveBeenCalledTimes(1);
    expect(s.stream.cancel).toHaveBeenCalledTimes(1);
  });

  it("ends quietly when its signal aborts, closing the transfer", async () => {
    const s = setup();
    const controller = new AbortController();
    s.destination.write = vi.fn(async () => {
      controller.abort();
      throw controller.signal.reason;
    });
    await run(s, controller.signal);
    expect(s.stream.cancel).toHaveBeenCalledTimes(1);
    expect(s.destination.abort).toHaveBeenCalledTimes(1);
    expect(s.presentRequestFailure).not.toHaveBeenCalled();
  });
});
