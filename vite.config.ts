import { defineConfig, type Plugin } from "vite";
import { relative } from "node:path";
import { fileURLToPath } from "node:url";
import solid from "vite-plugin-solid";
import { workspaceAliases } from "./workspace-aliases.ts";
import { buildIconFontSubset, ICON_FONT_IMPORT } from "./scripts/icon-font.ts";

/** Writes the build manifest: the target and every source module that went into the bundle. */
function platformGraph(target: string): Plugin {
  return {
    name: "vantrel-platform-graph",
    apply: "build",
    generateBundle() {
      const root = process.cwd();
      const modules = [...this.getModuleIds()]
        .filter((id) => !id.startsWith("\0"))
        .map((id) => relative(root, id.split("?")[0] ?? id).replaceAll("\\", "/"))
        .sort();
      this.emitFile({
        type: "asset",
        fileName: "platform-graph.json",
        source: JSON.stringify({ target, modules }, null, 2) + "\n",
      });
    },
  };
}

/** The icon font the style sheets import is the subset of the icons the code names. */
function iconFontSubset(): Plugin {
  return {
    name: "vantrel-icon-font-subset",
    config: () => ({
      resolve: {
        alias: [
          {
            find: ICON_FONT_IMPORT,
            replacement: buildIconFontSubset(fileURLToPath(new URL(".", import.meta.url))),
          },
        ],
      },
    }),
  };
}

// Two outputs: "desktop" is embedded by the host, "browser" is served on loopback.
export default defineConfig(({ mode }) => ({
  plugins: [solid(), iconFontSubset(), platformGraph(mode === "browser" ? "browser" : "desktop")],
  resolve: { alias: workspaceAliases },
  base: "/",
  server: { port: 1420, strictPort: true },
  // Module workers (the stock file reader) are bundled as modules of their own.
  worker: { format: "es" },
  build: {
    outDir: mode === "browser" ? "dist/browser" : "dist/desktop",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    // Theme values must reach the page exactly as written; the minifier respells and rounds colours.
    cssMinify: false,
    chunkSizeWarningLimit: 4096,
  },
}));
