// The table node of a declarative view over the alarm log's answer: 2,000 alarms of five members in
// a received agent document, turned into cell texts with the log's columns. A view reads an answer
// whole once (a malformed one fails there) and then makes its cells; both steps are measured. The
// goal: 200,000 cells per second or more, clone included. Run with
// `npx vitest bench --run bench/declarative-table.bench.ts`; the figures are printed after the table.
import { afterAll, bench, describe } from "vitest";
import consoles from "../server/data/demo/runtime_agents_consoles.json";
import { DocumentCodec } from "../src/tavix-api/codecs";
import type { DocumentView } from "../src/tavix-api/types";
import { decodeDocument, encodeDocument } from "../src/tavix/runtime-document";
import { cloneValue, readPath } from "../src/declarative-ui/model";
import { tableCells, tableColumns, tableRows } from "../src/declarative-ui/TableNode";

const ALARMS = 2000;
const machines = ["Riempitrice R1", "Tappatrice T1", "Etichettatrice E1", "Fardellatrice F1"];
const answer = {
  allarmi: Array.from({ length: ALARMS }, (_, i) => ({
    ora: `${String(16 - Math.floor(i / 205)).padStart(2, "0")}/12/2026 ${String(i % 24).padStart(2, "0")}:${String(i % 60).padStart(2, "0")}`,
    macchina: machines[i % 4],
    codice: `AL-${100 + (i % 8) * 10 + (i % 4)}`,
    testo: ["Temperatura fuori soglia", "Pressione aria bassa", "Inceppamento nastro"][i % 3],
    gravita: ["Bassa", "Media", "Alta"][i % 3],
  })),
};
const document = encodeDocument(answer);
const bytes = new Uint8Array(DocumentCodec.serializedSize(document));
DocumentCodec.serializeInto(document, bytes, 0);
const received = DocumentCodec.parse(bytes) as DocumentView;

const descriptor = consoles.runtime_agent_consoles.descriptors.find((entry) => entry.id === "alarm-log");
const logTab = readPath(descriptor, ["layout", "tabs", "0"]) as Record<string, unknown>;
const columns = tableColumns(logTab.columns);
const cellCount = ALARMS * columns.length;
if (columns.length !== 5) throw new Error(`the alarm log has ${columns.length} columns`);

const timings = new Map<string, number[]>();
const timed = (name: string, body: () => void) => () => {
  const start = performance.now();
  body();
  const list = timings.get(name) ?? [];
  list.push(performance.now() - start);
  timings.set(name, list);
};
let sink: unknown;

describe(`table node over ${ALARMS} alarms (${cellCount} cells)`, () => {
  bench(
    "received document: clone, then cells",
    timed("received document: clone, then cells", () => {
      const plain = cloneValue(decodeDocument(received));
      sink = tableCells(tableRows(plain, logTab.path), columns);
    }),
  );
  bench(
    "plain result: cells",
    timed("plain result: cells", () => {
      sink = tableCells(tableRows(answer, logTab.path), columns);
    }),
  );
});

afterAll(() => {
  for (const [name, list] of timings) {
    const sorted = [...list].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)] ?? Number.NaN;
    const perSecond = Math.round((cellCount / median) * 1000);
    console.log(
      `${name}: median ${median.toFixed(2)} ms, ${perSecond.toLocaleString("en")} cells/s (goal 200,000)`,
    );
  }
});

export { sink };
