import { build } from "vite";
import solid from "vite-plugin-solid";
import { copyFile, mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { fileURLToPath } from "node:url";
import { workspaceAliases } from "../../workspace-aliases.ts";

export interface FixtureOptions {
  /** Files served as they are at the site's root under their own names (classic scripts of the page). */
  readonly publicFiles?: readonly string[];
}

/** A file of this folder, for `publicFiles`. */
export const supportFile = (name: string): string => fileURLToPath(new URL(name, import.meta.url));

/** Builds a fixture page (a folder with its own index.html) the way the application is built. */
export async function buildFixture(root: string, options: FixtureOptions = {}): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), "vantrel-fixture-"));
  await build({
    configFile: false,
    root,
    logLevel: "warn",
    plugins: [solid()],
    resolve: { alias: workspaceAliases },
    build: { outDir, emptyOutDir: true, cssMinify: false, assetsInlineLimit: 0, target: "es2022" },
  });
  for (const file of options.publicFiles ?? []) await copyFile(file, join(outDir, basename(file)));
  return outDir;
}
