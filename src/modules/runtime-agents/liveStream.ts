import { createEffect, onCleanup, untrack } from "solid-js";
import type { OpenedStream } from "@vantrel/tavix";
import { useTavixConnection } from "../../tavix/connection";
import type { DocumentView } from "../../tavix-api/types";
import { decodeDocument, type DocumentValue } from "../../tavix/runtime-document";

/** How long an agent stream waits before it is opened again after it ended or failed. */
export const REOPEN_MS = 2_000;

export interface StreamOptions<T> {
  /** Whether the stream may run now (read in a tracking scope); false stops it. */
  readonly enabled: () => boolean;
  readonly open: () => Promise<OpenedStream<void, T>>;
  readonly item: (value: T) => void;
  /** The stream failed (it is opened again later). */
  readonly failure: (error: unknown) => void;
  /** It stopped or is about to be opened anew: what it published no longer holds. */
  readonly reset: () => void;
}

export interface LiveStreamOptions extends Omit<StreamOptions<DocumentView>, "item"> {
  /** Each item, decoded into plain values. */
  readonly item: (value: unknown) => void;
}

/** A decoded document as plain arrays and objects, for code that keeps it past its message. */
export function plainDocument(value: DocumentValue): unknown {
  if (value === null || typeof value !== "object") return value;
  if (typeof (value as { [Symbol.iterator]?: unknown })[Symbol.iterator] === "function")
    return Array.from(value as Iterable<DocumentValue>, plainDocument);
  const out: Record<string, unknown> = {};
  const record = value as Readonly<Record<string, DocumentValue | undefined>>;
  for (const key of Object.keys(record)) out[key] = plainDocument(record[key] ?? null);
  return out;
}

/** Follows an agent stream of documents, each item decoded into plain values. */
export function followLiveStream(options: LiveStreamOptions): void {
  followStream<DocumentView>({
    ...options,
    item: (item) => options.item(plainDocument(decodeDocument(item))),
  });
}

/**
 * Follows an agent stream while a connection exists and `enabled` holds: opened again 2 s after it
 * ends or fails, restarted with the connection's generation; disposal cancels it.
 */
export function followStream<T>(options: StreamOptions<T>): void {
  const connection = useTavixConnection();
  createEffect(() => {
    const generation = connection.generation();
    const connected = connection.client() !== null;
    const enabled = options.enabled();
    untrack(() => {
      void generation;
      options.reset();
      if (!connected || !enabled) return;
      let stopped = false;
      let timer: ReturnType<typeof setTimeout> | undefined;
      let current: OpenedStream<void, T> | null = null;
      const run = async (): Promise<void> => {
        try {
          const opened = await options.open();
          if (stopped) {
            opened.stream.cancel().catch(() => undefined);
            return;
          }
          current = opened;
          for await (const item of opened.stream) {
            if (stopped) return;
            options.item(item);
          }
        } catch (error) {
          if (stopped) return;
          options.failure(error);
        }
        current = null;
        if (!stopped) timer = setTimeout(() => void run(), REOPEN_MS);
      };
      void run();
      onCleanup(() => {
        stopped = true;
        clearTimeout(timer);
        current?.stream.cancel().catch(() => undefined);
      });
    });
  });
}
