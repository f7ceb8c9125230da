import { build } from "vite";
import solid from "vite-plugin-solid";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { workspaceAliases } from "../../workspace-aliases.ts";

/** Builds a fixture page (a folder with its own index.html) the way the application is built. */
export async function buildFixture(root: string): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), "vantrel-fixture-"));
  await build({
    configFile: false,
    root,
    logLevel: "warn",
    plugins: [solid()],
    resolve: { alias: workspaceAliases },
    build: { outDir, emptyOutDir: true, cssMinify: false, assetsInlineLimit: 0, target: "es2022" },
  });
  return outDir;
}
