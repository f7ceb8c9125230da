import { defineConfig, loadEnv, type Plugin, type ProxyOptions } from "vite";
import { relative } from "node:path";
import { fileURLToPath } from "node:url";
import solid from "vite-plugin-solid";
import { workspaceAliases } from "./workspace-aliases.ts";
import { buildIconFontSubset, ICON_FONT_IMPORT } from "./scripts/icon-font.ts";
import { logoPicturesPlugin } from "./scripts/logo-pictures.ts";
import { DEFAULT_SERVER_ADDRESS, serverUrl } from "./src/tavix/serverAddress.ts";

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

/**
 * The file service is on the interface's own origin ("/files"): the development and preview servers pass it
 * to the server the build names, so the page's "AUTH" cookie goes along.
 */
function fileServiceProxy(address: string | undefined): Record<string, ProxyOptions> {
  const socket = new URL(
    serverUrl(address !== undefined && address !== "" ? address : DEFAULT_SERVER_ADDRESS),
  );
  const target = `${socket.protocol === "wss:" ? "https:" : "http:"}//${socket.host}`;
  return { "^/files(/|$)": { target, changeOrigin: true } };
}

// Two outputs: "desktop" is embedded by the host, "browser" is served on loopback.
export default defineConfig(({ mode }) => {
  const proxy = fileServiceProxy(
    process.env["VITE_VANTREL_SERVER"] ?? loadEnv(mode, process.cwd(), "VITE_")["VITE_VANTREL_SERVER"],
  );
  return {
    plugins: [
      solid(),
      iconFontSubset(),
      logoPicturesPlugin(fileURLToPath(new URL(".", import.meta.url))),
      platformGraph(mode === "browser" ? "browser" : "desktop"),
    ],
    resolve: { alias: workspaceAliases },
    base: "/",
    server: { port: 1420, strictPort: true, proxy },
    preview: { proxy },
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
  };
});
