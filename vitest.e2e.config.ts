import { defineConfig } from "vitest/config";
import solid from "vite-plugin-solid";
import { availableParallelism } from "node:os";
import { fileURLToPath } from "node:url";
import { workspaceAliases } from "./workspace-aliases.ts";

const DESKTOP = "e2e/desktop/**/*.e2e.test.ts";

// End-to-end suites drive real programs (host, peer, browser). Those that start their own peer on a
// free port and their own Chromium run side by side, on up to half the cores; the desktop suites
// (Xvfb displays, the fixed server port 8787, test builds of the host) run one at a time after them.
export default defineConfig({
  plugins: [solid()],
  resolve: {
    // The interface's code resolves as in the browser; the tests' own WebSocket peer needs ws's Node build.
    alias: { ...workspaceAliases, ws: fileURLToPath(new URL("./node_modules/ws/index.js", import.meta.url)) },
    conditions: ["development", "browser"],
  },
  test: {
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 120000,
    // A screen under load (two cores, several peers and browsers) can take seconds to follow an event;
    // the library's one second would fail a poll that is only slow.
    expect: { poll: { timeout: 15_000 } },
    passWithNoTests: true,
    // Every peer of the run seeds the demo data set from one kept copy (per build) instead of afresh.
    env: { VANTREL_PEER_SEED_CACHE: fileURLToPath(new URL("./build/peer-seeds", import.meta.url)) },
    server: { deps: { inline: [/solid-js/, /@solidjs/] } },
    projects: [
      {
        extends: true,
        test: {
          name: "side-by-side",
          include: ["e2e/**/*.e2e.test.ts"],
          exclude: [DESKTOP],
          maxWorkers: Math.max(1, Math.min(4, Math.floor(availableParallelism() / 2))),
          // The application's browser build, made once for every suite of the run.
          globalSetup: ["e2e/support/app-build.global.ts"],
          sequence: { groupOrder: 0 },
        },
      },
      {
        extends: true,
        test: {
          name: "desktop",
          include: [DESKTOP],
          fileParallelism: false,
          // The peers' demo seed, kept once before the first peer starts (with the other project, once).
          globalSetup: ["e2e/support/peer-seed.global.ts"],
          sequence: { groupOrder: 1 },
        },
      },
    ],
  },
});
