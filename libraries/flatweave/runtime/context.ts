import type { DecodedStringPool } from "./DecodedStringPool";
import type { TextRun } from "./textRuns";

/** The state one message's views share; a session reuses it and bumps the generation. */
export interface MessageContext {
  bytes: Uint8Array;
  dv: DataView;
  length: number;
  generation: number;
  validated: boolean;
  canonical: boolean;
  /** Identity of the compiled parser that made the context. */
  readonly token: object;
  /** The deep check still owed in "checked-lazy" mode. */
  deferred: ((ctx: MessageContext) => void) | null;
  pool: DecodedStringPool | null;
  pooledPosition: number;
  /** Chunk starts of a table message, once read. */
  chunkStarts: number[] | null;
  /** Texts decoded together, and where the last text read ended (-1 before any). */
  textRun: TextRun | null;
  textEnd: number;
}

const EMPTY = new Uint8Array(0);
// Shared by every new context until its first message: a parse would only replace one of its own.
const EMPTY_VIEW = new DataView(EMPTY.buffer);

export function createContext(token: object): MessageContext {
  return {
    bytes: EMPTY,
    dv: EMPTY_VIEW,
    length: 0,
    generation: 0,
    validated: false,
    canonical: false,
    token,
    deferred: null,
    pool: null,
    pooledPosition: 0,
    chunkStarts: null,
    textRun: null,
    textEnd: -1,
  };
}
