import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import solid from "vite-plugin-solid";
import { workspaceAliases } from "../../workspace-aliases.ts";

// The session suites run the application's Solid code against the real peer: they need the Solid
// plugin and Solid's browser build, while `ws` stays the Node client.
export default defineConfig({
  plugins: [solid()],
  resolve: {
    alias: {
      ...workspaceAliases,
      ws: fileURLToPath(new URL("../../node_modules/ws/index.js", import.meta.url)),
    },
    conditions: ["development", "browser"],
  },
  test: {
    include: ["e2e/session/**/*.e2e.test.ts"],
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 120000,
    fileParallelism: false,
    server: { deps: { inline: [/solid-js/, /@solidjs/] } },
  },
});
