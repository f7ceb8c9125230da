import { peerIsBuilt, startPeer } from "../peer/peerHarness";

/** How long building the demo's seed may take on a loaded 2-core machine. */
const SEED_TIMEOUT_MS = 600_000;

/**
 * Builds the demo data set's seed into the run's seed cache once, before the suites start peers side
 * by side: each would otherwise build its own, and on a loaded machine miss its start limit.
 */
export async function keepPeerSeed(cacheFolder: string | undefined): Promise<void> {
  if (!peerIsBuilt() || cacheFolder === undefined) return;
  process.env["VANTREL_PEER_SEED_CACHE"] = cacheFolder;
  const peer = await startPeer({ startTimeoutMs: SEED_TIMEOUT_MS });
  await peer.stop();
}
