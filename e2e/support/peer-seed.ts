import { peerIsBuilt, startPeer } from "../peer/peerHarness";

/** How long building the demo's seed may take on a loaded 2-core machine. */
const SEED_TIMEOUT_MS = 600_000;

/** The one build of this process: the global setups of both projects ask for it. */
const building = Symbol.for("vantrel.e2e.peerSeed");
type WithSeed = typeof globalThis & { [building]?: Promise<void> };

async function buildSeed(cacheFolder: string): Promise<void> {
  process.env["VANTREL_PEER_SEED_CACHE"] = cacheFolder;
  const peer = await startPeer({ startTimeoutMs: SEED_TIMEOUT_MS });
  await peer.stop();
}

/**
 * Builds the demo data set's seed into the run's seed cache once, before the suites start peers side
 * by side: each would otherwise build its own, and on a loaded machine miss its start limit.
 */
export function keepPeerSeed(cacheFolder: string | undefined): Promise<void> {
  if (!peerIsBuilt() || cacheFolder === undefined) return Promise.resolve();
  const shared = globalThis as WithSeed;
  return (shared[building] ??= buildSeed(cacheFolder));
}
