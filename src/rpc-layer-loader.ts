// The RPC layer loads right after the reveal, while the codecs the first screen did not need compile;
// the first thing that needs it (a connection) waits for it.
import { chunkLoader } from "./chunk-loader";

export type RpcLayerModule = typeof import("./rpc-layer");

const layer = chunkLoader(() => import("./rpc-layer"));

/** The RPC layer once it has loaded; undefined before. */
export const loadedRpcLayer = layer.loaded;

/** Loads the RPC layer once; a failed load is tried again at the next call. */
export const loadRpcLayer = layer.load;
