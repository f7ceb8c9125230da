/** The desktop host's save dialog and file commands, loaded only when an export needs them. */

import { desktopShell, type DesktopShell } from "../window-controls-desktop-bridge";

function shell(): DesktopShell {
  const bridge = desktopShell();
  if (!bridge) throw new Error("The desktop shell is not available");
  return bridge;
}

// The bridge rejects with the error's text; callers get an Error like everywhere else.
async function call(command: string, args: Record<string, unknown>): Promise<unknown> {
  try {
    return await shell().invoke(command, args);
  } catch (error) {
    throw typeof error === "string" ? new Error(error) : error;
  }
}

export async function saveDialog(options: {
  title: string;
  defaultPath: string;
  filters: readonly { name: string; extensions: readonly string[] }[];
}): Promise<string | null> {
  const path = await call("dialog:save", { ...options });
  if (path === null || path === undefined) return null;
  if (typeof path !== "string") throw new TypeError("The save dialog answered with no path");
  return path;
}

export async function createFile(path: string): Promise<number> {
  const rid = await call("file:create", { path });
  if (typeof rid !== "number") throw new TypeError("The host answered file:create without a file id");
  return rid;
}

export async function writeFile(rid: number, data: Uint8Array): Promise<void> {
  await call("file:write", { rid, data });
}

export async function closeResource(rid: number): Promise<void> {
  await call("resources:close", { rid });
}
