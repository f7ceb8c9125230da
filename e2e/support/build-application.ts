import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

const ROOT = fileURLToPath(new URL("../../", import.meta.url));

/** The application's browser build in a new temporary folder, pointed at a peer's host and port. */
export async function buildApplication(serverAddress: string): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), "vantrel-app-"));
  const previous = process.env["VITE_VANTREL_SERVER"];
  process.env["VITE_VANTREL_SERVER"] = serverAddress;
  try {
    await build({
      root: ROOT,
      configFile: join(ROOT, "vite.config.ts"),
      mode: "browser",
      logLevel: "warn",
      build: { outDir, emptyOutDir: true },
    });
  } catch (error) {
    await rm(outDir, { recursive: true, force: true });
    throw error;
  } finally {
    if (previous === undefined) delete process.env["VITE_VANTREL_SERVER"];
    else process.env["VITE_VANTREL_SERVER"] = previous;
  }
  return outDir;
}
