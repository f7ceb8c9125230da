import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import solid from "vite-plugin-solid";
import { workspaceAliases } from "./workspace-aliases.ts";
import { logoPicturesPlugin } from "./scripts/logo-pictures.ts";

export default defineConfig({
  plugins: [solid(), logoPicturesPlugin(fileURLToPath(new URL(".", import.meta.url)))],
  resolve: { alias: workspaceAliases, conditions: ["development", "browser"] },
  test: {
    include: [
      "libraries/**/__tests__/**/*.test.{ts,tsx}",
      "src/**/__tests__/**/*.test.{ts,tsx}",
      "scripts/**/__tests__/**/*.test.{ts,tsx}",
      "tools/**/__tests__/**/*.test.{ts,tsx}",
    ],
    environment: "node",
    testTimeout: 20000,
    passWithNoTests: true,
    server: { deps: { inline: [/solid-js/, /@solidjs/] } },
  },
});
