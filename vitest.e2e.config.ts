import { defineConfig } from "vitest/config";
import solid from "vite-plugin-solid";
import { fileURLToPath } from "node:url";
import { workspaceAliases } from "./workspace-aliases.ts";

// End-to-end suites drive real programs (host, peer, browser); they run one file at a time.
export default defineConfig({
  plugins: [solid()],
  resolve: {
    // The interface's code resolves as in the browser; the tests' own WebSocket peer needs ws's Node build.
    alias: { ...workspaceAliases, ws: fileURLToPath(new URL("./node_modules/ws/index.js", import.meta.url)) },
    conditions: ["development", "browser"],
  },
  test: {
    include: ["e2e/**/*.e2e.test.ts"],
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 120000,
    fileParallelism: false,
    passWithNoTests: true,
    server: { deps: { inline: [/solid-js/, /@solidjs/] } },
  },
});
