import { defineConfig } from "vite";
import solid from "vite-plugin-solid";
import { workspaceAliases } from "./workspace-aliases";

// Two outputs: "desktop" is embedded by the host, "browser" is served on loopback.
export default defineConfig(({ mode }) => ({
  plugins: [solid()],
  resolve: { alias: workspaceAliases },
  base: "/",
  server: { port: 1420, strictPort: true },
  build: {
    outDir: mode === "browser" ? "dist/browser" : "dist/desktop",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
}));
