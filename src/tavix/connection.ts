import { createTavixSolid, type Connection, type ConnectionState } from "@vantrel/plinthkit";
import type { TavixClient } from "@vantrel/tavix";

export type TavixConnection = Connection<TavixClient>;
export type TavixConnectionState = ConnectionState<TavixClient>;

const bindings = createTavixSolid<TavixClient>();

/** The application's one set of connection bindings. */
export const ConnectionProvider = bindings.ConnectionProvider;
export const useTavixConnection = bindings.useTavixConnection;
export const createTavixQuery = bindings.createTavixQuery;
