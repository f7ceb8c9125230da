import { defineConfig } from "vitest/config";
import { workspaceAliases } from "./workspace-aliases.ts";

// End-to-end suites drive real programs (host, peer, browser); they run one file at a time.
export default defineConfig({
  resolve: { alias: workspaceAliases },
  test: {
    include: ["e2e/**/*.e2e.test.ts"],
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 120000,
    fileParallelism: false,
    passWithNoTests: true,
  },
});
