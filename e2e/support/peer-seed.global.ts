import type { TestProject } from "vitest/node";
import { keepPeerSeed } from "./peer-seed";

/** Global setup of the desktop suites: the peers' demo seed is kept before the first one starts. */
export default async function setup(project: TestProject): Promise<void> {
  await keepPeerSeed(project.config.env["VANTREL_PEER_SEED_CACHE"]);
}
