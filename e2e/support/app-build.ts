import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

declare module "vitest" {
  export interface ProvidedContext {
    /** The folder of this run's browser build of the application, made by `app-build.global.ts`. */
    appBuild: string;
  }
}

const ROOT = fileURLToPath(new URL("../../", import.meta.url));

/**
 * The server address the end-to-end build of the application is made for. Nothing listens there: each
 * suite routes the page's socket to its own peer, so one build serves every suite of a run.
 */
export const APP_SERVER_ADDRESS = "127.0.0.1:8790";
export const APP_SERVER_URL = `ws://${APP_SERVER_ADDRESS}/ws-dirpc`;

/** Builds the application's browser build for `APP_SERVER_ADDRESS` into a new temporary folder. */
export async function buildApplication(): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), "vantrel-e2e-app-"));
  const previous = process.env["VITE_VANTREL_SERVER"];
  process.env["VITE_VANTREL_SERVER"] = APP_SERVER_ADDRESS;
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
