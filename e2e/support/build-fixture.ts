import { build, type Plugin } from "vite";
import solid from "vite-plugin-solid";
import { copyFile, mkdtemp, readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { fileURLToPath } from "node:url";
import { workspaceAliases } from "../../workspace-aliases.ts";
import { logoPicturesPlugin } from "../../scripts/logo-pictures.ts";

const REPO_ROOT = fileURLToPath(new URL("../../", import.meta.url));

export interface FixtureOptions {
  /** Files served as they are at the site's root under their own names (classic scripts of the page). */
  readonly publicFiles?: readonly string[];
  /**
   * Another fixture's index.html to serve as this one's (its `./main.tsx` is the root's own), for pages
   * that differ only in their script.
   */
  readonly page?: string;
}

/** A file of this folder, for `publicFiles`. */
export const supportFile = (name: string): string => fileURLToPath(new URL(name, import.meta.url));

/** The root's index.html read from `page`. */
function sharedPage(root: string, page: string): Plugin {
  const entry = join(root, "index.html");
  return {
    name: "vantrel-shared-fixture-page",
    enforce: "pre",
    resolveId: (id) => (id === entry ? entry : null),
    load: (id) => (id === entry ? readFile(page, "utf8") : null),
  };
}

/** Builds a fixture page (a folder with its own index.html, or `page`) the way the application is built. */
export async function buildFixture(root: string, options: FixtureOptions = {}): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), "vantrel-fixture-"));
  await build({
    configFile: false,
    root,
    logLevel: "warn",
    plugins: [
      solid(),
      logoPicturesPlugin(REPO_ROOT),
      ...(options.page ? [sharedPage(root, options.page)] : []),
    ],
    resolve: { alias: workspaceAliases },
    build: { outDir, emptyOutDir: true, cssMinify: false, assetsInlineLimit: 0, target: "es2022" },
  });
  for (const file of options.publicFiles ?? []) await copyFile(file, join(outDir, basename(file)));
  return outDir;
}
