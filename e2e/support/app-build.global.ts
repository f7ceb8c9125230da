import { rm } from "node:fs/promises";
import type { TestProject } from "vitest/node";
import { buildApplication } from "./app-build";
import { keepPeerSeed } from "./peer-seed";

/**
 * Global setup of the end-to-end run: the application is built once, and the peers' demo seed is kept
 * once, before any suite starts.
 */
export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const [folder] = await Promise.all([
    buildApplication(),
    keepPeerSeed(project.config.env["VANTREL_PEER_SEED_CACHE"]),
  ]);
  project.provide("appBuild", folder);
  return () => rm(folder, { recursive: true, force: true });
}
