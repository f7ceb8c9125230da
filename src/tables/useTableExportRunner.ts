import { exportFileTypes, type ExportFileType } from "./table-export-model";
import { chooseExportDestination, type ExportDestination } from "./table-export-destination";
import { useTableStreamEnvironment, type TableStreamEnvironment } from "./table-stream-environment";

/** The byte stream of an export file, shaped like a Tavix stream. */
export interface ExportByteStream {
  next(): Promise<IteratorResult<Uint8Array>>;
  cancel(): Promise<void>;
}

export type OpenExport = () => Promise<{ readonly stream: ExportByteStream }>;

export type TableExportRun = (
  signal: AbortSignal,
  open: OpenExport,
  fileName: string,
  extension: string,
  mediaType: string,
) => Promise<void>;

export type ChooseDestination = typeof chooseExportDestination;

/** Runs exports on the current connection into a destination the user picks first. */
export function useTableExportRunner(): TableExportRun {
  return createTableExportRunner(useTableStreamEnvironment());
}

export function createTableExportRunner(
  env: Pick<TableStreamEnvironment, "openScope" | "presentRequestFailure">,
  choose: ChooseDestination = chooseExportDestination,
): TableExportRun {
  return async (signal, open, fileName, extension, mediaType) => {
    let scope;
    try {
      scope = env.openScope(signal);
    } catch (error) {
      if (env.presentRequestFailure(error, signal)) return;
      throw error;
    }
    const known = Object.values(exportFileTypes).find((type) => type.extension === extension);
    const type: ExportFileType = {
      ...(known ?? { description: extension, variant: "Xlsx" }),
      extension,
      mediaType,
    };
    const destination = await choose(fileName, type, scope.signal);
    if (!destination) return;
    await transfer(env, scope, open, destination);
  };
}

async function transfer(
  env: Pick<TableStreamEnvironment, "presentRequestFailure">,
  scope: { readonly signal: AbortSignal; invoke<T>(work: () => T): T },
  open: OpenExport,
  destination: ExportDestination,
): Promise<void> {
  let stream: ExportByteStream | undefined;
  let cancelled: Promise<void> | undefined;
  const cancel = (): Promise<void> | undefined => {
    if (stream && !cancelled) cancelled = stream.cancel();
    return cancelled;
  };
  const onAbort = (): void => void cancel()?.catch(() => undefined);
  let reading = true;
  try {
    stream = (await scope.invoke(open)).stream;
    scope.signal.addEventListener("abort", onAbort, { once: true });
    scope.signal.throwIfAborted();
    for (;;) {
      reading = true;
      const item = await stream.next();
      if (item.done) break;
      reading = false;
      // The next chunk is asked for only once this one is on disk.
      await destination.write(item.value);
    }
    reading = false;
    await destination.close();
  } catch (error) {
    const errors: unknown[] = [error];
    try {
      await cancel();
    } catch (failure) {
      errors.push(failure);
    }
    try {
      await destination.abort();
    } catch (failure) {
      errors.push(failure);
    }
    if (errors.length > 1)
      throw new AggregateError(errors, "Table export and cleanup failed", { cause: error });
    if (scope.signal.aborted && error === scope.signal.reason) return;
    if (reading) {
      let handled: boolean;
      try {
        handled = env.presentRequestFailure(error, scope.signal);
      } catch (failure) {
        throw new AggregateError([error, failure], "Table transfer failure presentation failed", {
          cause: failure,
        });
      }
      if (handled) return;
    }
    throw error;
  } finally {
    scope.signal.removeEventListener("abort", onAbort);
  }
}
