// Lazy agent documents: reading one leaf of a decoded 16,384-node document against reading every
// member. The document is 128 objects of 127 members under a root array; the last object has 126, so
// that the root and all its nodes stay at the 16,384-node limit. The message is parsed once; each
// iteration decodes it afresh, as a screen does for each answer. The goal: one leaf costs at most 5% of
// every member. Run with `npx vitest bench --run bench/agent-document.bench.ts`; vitest prints the ratio.
import { bench, describe } from "vitest";
import { DocumentCodec } from "../src/tavix-api/codecs";
import type { DocumentView } from "../src/tavix-api/types";
import { decodeDocument, encodeDocument, type DocumentValue } from "../src/tavix/runtime-document";

const OBJECTS = 128;
const MEMBERS = 127;

const value = Array.from({ length: OBJECTS }, (_, o) =>
  Object.fromEntries(
    Array.from({ length: o === OBJECTS - 1 ? MEMBERS - 1 : MEMBERS }, (_, m) => [
      `campo_${m}`,
      m % 3 === 0 ? `valore ${o}.${m}` : m % 3 === 1 ? o * 1000 + m : m / 8,
    ]),
  ),
);
const document = encodeDocument(value);
if (document.nodes.length !== 16_384) throw new Error(`the document has ${document.nodes.length} nodes`);
const bytes = new Uint8Array(DocumentCodec.serializedSize(document));
DocumentCodec.serializeInto(document, bytes, 0);
const received = DocumentCodec.parse(bytes) as DocumentView;

type Row = Readonly<Record<string, DocumentValue>>;
let sink: unknown;

describe("decoded 16,384-node document", () => {
  bench("one leaf", () => {
    const rows = decodeDocument(received) as unknown as readonly Row[];
    sink = rows[64]?.campo_63;
  });
  bench("every member", () => {
    const rows = decodeDocument(received) as unknown as readonly Row[];
    for (let o = 0; o < rows.length; o++) {
      const row = rows[o] as Row;
      for (const name of Object.keys(row)) sink = row[name];
    }
  });
});

export { sink };
