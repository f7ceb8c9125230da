import type { ExportFileType } from "./table-export-model";
import { desktopShell } from "../window-controls-desktop-bridge";

/** Where an export's bytes go; every call checks the export's signal first. */
export interface ExportDestination {
  write(chunk: Uint8Array): Promise<void>;
  close(): Promise<void>;
  abort(): Promise<void>;
}

export const SAVE_DIALOG_TITLE = "Salva esportazione";

export function isDesktopHost(): boolean {
  return desktopShell() !== undefined;
}

interface FileSaveWritable {
  write(data: Uint8Array): Promise<void>;
  close(): Promise<void>;
  abort(): Promise<void>;
}
type SavePicker = (options: {
  suggestedName: string;
  types: { description: string; accept: Record<string, string[]> }[];
}) => Promise<{ createWritable(): Promise<FileSaveWritable> }>;

async function desktopDestination(
  fileName: string,
  type: ExportFileType,
  signal: AbortSignal,
): Promise<ExportDestination | null> {
  const host = await import("./table-export-shell");
  const path = await host.saveDialog({
    title: SAVE_DIALOG_TITLE,
    defaultPath: fileName,
    filters: [{ name: type.description, extensions: [type.extension] }],
  });
  if (path === null) return null;
  let rid: number | undefined;
  // Created on the first write (or on close, so that an empty stream still gives a file).
  const open = async (): Promise<number> => (rid ??= await host.createFile(path));
  return Object.freeze({
    async write(chunk: Uint8Array) {
      signal.throwIfAborted();
      await host.writeFile(await open(), chunk);
    },
    async close() {
      signal.throwIfAborted();
      await host.closeResource(await open());
    },
    async abort() {
      const opened = rid;
      rid = undefined;
      if (opened !== undefined) await host.closeResource(opened);
    },
  });
}

async function pickerDestination(
  picker: SavePicker,
  fileName: string,
  type: ExportFileType,
  signal: AbortSignal,
): Promise<ExportDestination | null> {
  let writable: FileSaveWritable;
  try {
    const handle = await picker({
      suggestedName: fileName,
      types: [{ description: type.description, accept: { [type.mediaType]: [`.${type.extension}`] } }],
    });
    writable = await handle.createWritable();
  } catch (error) {
    if (error instanceof DOMException && error.name === "AbortError") return null;
    throw error;
  }
  return Object.freeze({
    async write(chunk: Uint8Array) {
      signal.throwIfAborted();
      await writable.write(chunk);
    },
    async close() {
      signal.throwIfAborted();
      await writable.close();
    },
    abort: () => writable.abort(),
  });
}

function downloadDestination(fileName: string, type: ExportFileType, signal: AbortSignal): ExportDestination {
  let chunks: Uint8Array[] = [];
  return Object.freeze({
    async write(chunk: Uint8Array) {
      signal.throwIfAborted();
      chunks.push(chunk);
    },
    async close() {
      signal.throwIfAborted();
      const blob = new Blob(chunks as BlobPart[], { type: type.mediaType });
      chunks = [];
      const url = URL.createObjectURL(blob);
      const link = document.createElement("a");
      link.href = url;
      link.download = fileName;
      link.hidden = true;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 0);
    },
    async abort() {
      chunks = [];
    },
  });
}

/** Asks where to save before anything is requested; null when the user cancelled. */
export async function chooseExportDestination(
  fileName: string,
  type: ExportFileType,
  signal: AbortSignal,
): Promise<ExportDestination | null> {
  signal.throwIfAborted();
  if (isDesktopHost()) return desktopDestination(fileName, type, signal);
  const picker = (globalThis as { showSaveFilePicker?: SavePicker }).showSaveFilePicker;
  if (typeof picker === "function") return pickerDestination(picker.bind(globalThis), fileName, type, signal);
  return downloadDestination(fileName, type, signal);
}
