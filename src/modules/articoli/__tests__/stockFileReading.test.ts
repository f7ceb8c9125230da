import { afterEach, describe, expect, it, vi } from "vitest";
import { quantityAt } from "../LocationQuantitiesField";
import {
  readStockSheet,
  stockSheetRows,
  unpackStockFileContext,
  type StockFileContext,
  type StockSheetResult,
} from "../stockFileReader";
import { MAX_FILE_BYTES, startStockFileRead, type StockFileOutcome } from "../stockFileReading";
import type { StockFileRequest } from "../stockFileWorker";

const context: StockFileContext = {
  quantityScale: 3,
  locations: [{ id: 3, label: "Magazzino" }],
  articles: [[10, "A1"]],
};
const file = (text: string): File => new File([text], "conteggio.csv");

/** The page's worker, answering as the real one does, or crashing on the first message. */
class FakeWorker {
  static made: FakeWorker[] = [];
  static crash = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  readonly received: string[] = [];
  terminated = false;
  private sheet: StockSheetResult = { ok: false, message: "nothing read" };

  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(request: StockFileRequest): void {
    setTimeout(() => {
      if (FakeWorker.crash) return this.onerror?.();
      if ("bytes" in request) {
        this.received.push("bytes");
        this.sheet = readStockSheet(new Uint8Array(request.bytes));
      } else {
        this.received.push("context");
        this.onmessage?.({ data: stockSheetRows(this.sheet, unpackStockFileContext(request.context)) });
      }
    }, 0);
  }
  terminate(): void {
    this.terminated = true;
  }
}

const settled = (outcome: Promise<StockFileOutcome>): Promise<StockFileOutcome | "pending"> =>
  Promise.race([outcome, new Promise<"pending">((resolve) => setTimeout(() => resolve("pending"), 50))]);

describe("reading a chosen file off the page", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    FakeWorker.made = [];
    FakeWorker.crash = false;
  });
  const install = (): void => void vi.stubGlobal("Worker", FakeWorker);

  it("reads the sheet as soon as the file is chosen and maps its rows once asked, then ends its worker", async () => {
    install();
    const read = startStockFileRead(file("Codice;Magazzino\nA1;2\n"), new AbortController().signal);
    await vi.waitFor(() => expect(FakeWorker.made[0]?.received).toEqual(["bytes"]));
    const outcome = await read.mapRows(context);
    expect(outcome.ok && outcome.rows.map((row) => [row.article_id, quantityAt(row, 3)])).toEqual([
      [10, 2000n],
    ]);
    expect(FakeWorker.made[0]?.terminated).toBe(true);
  });

  it.each<[string, () => File, () => void, string]>([
    [
      "a worker that crashes",
      () => file("Codice;Magazzino\n"),
      () => (FakeWorker.crash = true),
      "File non valido",
    ],
    [
      "a file over 64 MB, before it is read",
      () => ({ name: "grande.csv", size: MAX_FILE_BYTES + 1 }) as File,
      () => undefined,
      "Il file supera i 64 MB.",
    ],
  ])("gives the message of %s", async (_, chosen, arrange, message) => {
    install();
    arrange();
    const outcome = await startStockFileRead(chosen(), new AbortController().signal).mapRows(context);
    expect(outcome).toEqual({ ok: false, message });
  });

  it("drops an aborted read: its worker ends and nothing comes of it", async () => {
    install();
    const abort = new AbortController();
    const read = startStockFileRead(file("Codice;Magazzino\nA1;2\n"), abort.signal);
    await vi.waitFor(() => expect(FakeWorker.made).toHaveLength(1));
    const outcome = read.mapRows(context);
    abort.abort();
    expect(FakeWorker.made[0]?.terminated).toBe(true);
    await expect(settled(outcome)).resolves.toBe("pending");
  });
});
