import { describe, expect, it } from "vitest";
import {
  compileParser,
  pooledRoot,
  pooledStr,
  scalars,
  sliceRef,
  structType,
  type SequenceView,
} from "@vantrel/flatweave";
import { TableStreamReader, type OpenedTableStream } from "../table-stream-reader";

/** A stream shaped like a Tavix stream: batches handed out one by one, cancellable. */
function fakeStream(batches: number[][], total: number, initial: number[]) {
  let cancelled = 0;
  let index = 0;
  const list = (rows: number[]) => ({ length: rows.length, get: (i: number) => rows[i] as number });
  const opened: OpenedTableStream<number> = {
    initial: { rows: list(initial), total },
    stream: {
      next: () => {
        const next = batches[index++];
        return Promise.resolve(next ? { done: false, value: list(next) } : { done: true, value: undefined });
      },
      cancel: () => {
        cancelled++;
        return Promise.resolve();
      },
    },
  };
  return { opened, cancelled: () => cancelled };
}

const range = (from: number, count: number) => Array.from({ length: count }, (_, i) => from + i);

function batchesOf(sizes: number[], start: number): number[][] {
  let next = start;
  return sizes.map((size) => {
    const rows = range(next, size);
    next += size;
    return rows;
  });
}

describe("TableStreamReader", () => {
  it("serves an empty result as one empty page", async () => {
    const { opened } = fakeStream([], 0, []);
    const reader = new TableStreamReader(opened, "a::b");
    expect([reader.pageSize, reader.pageCount]).toEqual([1, 1]);
    expect(reader.loadPage(0)).toHaveProperty("length", 0);
    reader.start();
    await reader.completion;
  });

  it("builds pages out of pieces of several batches", async () => {
    const { opened } = fakeStream(batchesOf([70, 70, 10], 100), 250, range(0, 100));
    const reader = new TableStreamReader(opened, "a::b");
    const pending = [reader.loadPage(1), reader.loadPage(2)];
    reader.start();
    const [one, two] = await Promise.all(pending);
    expect([...(one ?? [])]).toEqual(range(100, 100));
    expect([...(two ?? [])]).toEqual(range(200, 50));
    expect(two?.get(49)).toBe(249);
    expect(() => two?.get(50)).toThrow("Table page row 50 is outside 0..50");
    await reader.completion;
    expect(reader.loadPage(2)).toBe(two);
  });

  it.each([
    [[3.5], "Invalid table page index 3.5"],
    [[-1], "Invalid table page index -1"],
    [[3], "Table page 3 is outside the result"],
  ])("rejects page %j", async ([index], message) => {
    const { opened } = fakeStream([], 250, range(0, 100));
    const reader = new TableStreamReader(opened, "a::b");
    await expect(reader.loadPage(index as number)).rejects.toThrow(message);
  });

  it("fails every waiter when the stream sends too many rows", async () => {
    const { opened, cancelled } = fakeStream(batchesOf([100, 51], 100), 250, range(0, 100));
    const reader = new TableStreamReader(opened, "a::b");
    const page2 = reader.loadPage(2);
    reader.start();
    await expect(page2).rejects.toThrow("Table stream returned more rows than its initial count");
    await expect(reader.completion).rejects.toThrow("more rows");
    expect(cancelled()).toBe(1);
    await expect(reader.loadPage(2)).rejects.toThrow("more rows");
  });

  it.each([
    [[[]], 250, "Table stream returned an empty non-initial chunk"],
    [[range(100, 50)], 250, "Table stream ended after 150 of 250 rows"],
  ])("fails on bad stream items %#", async (batches, total, message) => {
    const { opened } = fakeStream(batches, total, range(0, 100));
    const reader = new TableStreamReader(opened, "a::b");
    reader.start();
    await expect(reader.completion).rejects.toThrow(message);
  });

  it.each([
    [-1, [], "Table stream returned invalid row count -1"],
    [2 ** 53, [1], "Table stream returned invalid row count 9007199254740992"],
    [2, [1, 2, 3], "Table stream returned 3 initial rows for a 2-row result"],
    [5, [], "A non-empty table stream returned an empty first chunk"],
  ])("checks the first message (total %d)", (total, initial, message) => {
    expect(() => new TableStreamReader(fakeStream([], total, initial).opened, "a::b")).toThrow(message);
  });

  it("rejects an aborted page request and forgets its waiter", async () => {
    const { opened } = fakeStream([], 250, range(0, 100));
    const reader = new TableStreamReader(opened, "a::b");
    const controller = new AbortController();
    const page = reader.loadPage(1, controller.signal);
    controller.abort();
    await expect(page).rejects.toMatchObject({
      name: "AbortError",
      message: "The table page request was aborted",
    });
    await expect(reader.loadPage(1, controller.signal)).rejects.toThrow("The table page request was aborted");
  });

  it("cancels the stream when the last consumer leaves early, once", async () => {
    const { opened, cancelled } = fakeStream([], 250, range(0, 100));
    const reader = new TableStreamReader(opened, "a::b");
    const first = reader.acquire();
    const second = reader.acquire();
    const waiting = reader.loadPage(1);
    expect(first()).toBe(false);
    expect(first()).toBe(false);
    expect(second()).toBe(true);
    expect(cancelled()).toBe(1);
    await expect(waiting).rejects.toThrow("The table stream no longer has a consumer");
    await expect(reader.completion).resolves.toBeUndefined();
    expect(reader.cancel(new Error("again"))).toBe(false);
  });

  it("gives subscribers the batches so far, then each new one", async () => {
    const { opened } = fakeStream(batchesOf([30, 20], 50), 100, range(0, 50));
    const reader = new TableStreamReader(opened, "a::b");
    const seen: number[] = [];
    reader.subscribeRows((rows) => seen.push(rows.length));
    reader.start();
    await reader.completion;
    expect(seen).toEqual([50, 30, 20]);
    expect(reader.start()).toBe(false);
  });
});

describe("TableStreamReader over received batches", () => {
  it("shows the texts of every page after its batches gave their decoded text up", async () => {
    const parser = compileParser(
      pooledRoot(
        "PooledRoot",
        sliceRef(structType("Row", { code: pooledStr(), n: scalars.little.u32 }), "little"),
      ),
    );
    type Row = { readonly code: { readonly value: string }; readonly n: number };
    const code = (i: number): string => `Articolo è ${i}`;
    const batch = (from: number, count: number) =>
      parser.parse(
        parser.serialize(range(from, count).map((i) => ({ code: code(i), n: i }))),
      ) as SequenceView<Row>;
    const batches = [batch(100, 70), batch(170, 70), batch(240, 10)];
    let index = 0;
    const seen: string[] = [];
    const reader = new TableStreamReader<Row>(
      {
        initial: { rows: batch(0, 100), total: 250 },
        stream: {
          next: () => {
            const value = batches[index++];
            return Promise.resolve(value ? { done: false, value } : { done: true, value: undefined });
          },
          cancel: () => Promise.resolve(),
        },
      },
      "a::b",
    );
    reader.subscribeRows((rows) => seen.push(rows.get(rows.length - 1).code.value));
    reader.start();
    await reader.completion;
    const pages = await Promise.all([0, 1, 2].map((p) => reader.loadPage(p)));
    expect(pages.flatMap((page) => [...page].map((row) => [row.code.value, row.n]))).toEqual(
      range(0, 250).map((i) => [code(i), i]),
    );
    expect(seen).toEqual([code(99), code(169), code(239), code(249)]);
  });
});
