// The agent document vectors that the peer's tests read too.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { DocumentCodec } from "../../tavix-api/codecs";
import type { Document, DocumentView, Node } from "../../tavix-api/types";
import { decodeDocument, encodeDocument } from "../runtime-document";
import type { DocumentValue } from "../runtime-document";

interface VectorNode {
  kind: number;
  end: number;
  signed?: string;
  unsigned?: string;
  number?: number | string;
  key?: string;
  text?: string;
  length?: number;
  reserved?: number;
}

interface Vectors {
  encode: { name: string; value: unknown; nodes: VectorNode[]; message: string }[];
  malformed: { name: string; nodes: VectorNode[]; read: string[]; class: string; text: string }[];
}

const vectors = JSON.parse(
  readFileSync(
    new URL("../../../libraries/stagehand/stagehand_agent_protocol/vectors/documents.json", import.meta.url),
    "utf8",
  ),
) as Vectors;

/** A vector value as the client holds it: {"$int": digits} is a big integer. */
function clientValue(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(clientValue);
  if (value !== null && typeof value === "object") {
    const record = value as Record<string, unknown>;
    if (typeof record.$int === "string") return BigInt(record.$int);
    return Object.fromEntries(Object.entries(record).map(([k, v]) => [k, clientValue(v)]));
  }
  return value;
}

/** What decoding gives back: big integers within ±(2^53 − 1) as numbers. */
function decodedForm(value: unknown): unknown {
  if (typeof value === "bigint")
    return value >= -(2n ** 53n - 1n) && value <= 2n ** 53n - 1n ? Number(value) : value;
  if (Array.isArray(value)) return value.map(decodedForm);
  if (value !== null && typeof value === "object") {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, decodedForm(v)]));
  }
  return value;
}

function plain(value: DocumentValue): unknown {
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) return [...(value as Iterable<DocumentValue>)].map(plain);
  const record = value as Record<string, DocumentValue>;
  return Object.fromEntries(Object.keys(record).map((k) => [k, plain(record[k] as DocumentValue)]));
}

const node = (v: VectorNode): Node => ({
  signed: BigInt(v.signed ?? "0"),
  unsigned: BigInt(v.unsigned ?? "0"),
  number: Number(v.number ?? 0),
  key: v.key ?? "",
  text: v.text ?? "",
  kind: v.kind,
  end: v.end,
  length: v.length ?? 0,
  reserved: v.reserved ?? 0,
});

const bytesOf = (base64: string): Uint8Array => Uint8Array.from(Buffer.from(base64, "base64"));

function written(document: Document): Uint8Array {
  const bytes = new Uint8Array(DocumentCodec.serializedSize(document));
  DocumentCodec.serializeInto(document, bytes, 0);
  return bytes;
}

describe("agent document vectors", () => {
  it.each(vectors.encode.map((c) => [c.name, c] as const))("encodes %s", (_name, c) => {
    const document = encodeDocument(clientValue(c.value));
    expect(document.nodes).toEqual(c.nodes.map(node));
    expect(Buffer.from(written(document)).toString("base64")).toBe(c.message);
  });

  it.each(vectors.encode.map((c) => [c.name, c] as const))("decodes %s from its message", (_name, c) => {
    const received = DocumentCodec.parse(bytesOf(c.message)) as DocumentView;
    expect(plain(decodeDocument(received))).toEqual(decodedForm(clientValue(c.value)));
  });

  it.each(vectors.malformed.map((c) => [c.name, c] as const))("refuses %s where it is read", (_name, c) => {
    const document = { nodes: c.nodes.map(node) };
    const read = (): unknown => {
      let value: unknown = decodeDocument(document);
      for (const name of c.read) value = (value as Record<string, unknown>)[name];
      return value;
    };
    if (c.read.length > 0) expect(() => decodeDocument(document)).not.toThrow();
    let failure: unknown;
    try {
      read();
    } catch (error) {
      failure = error;
    }
    expect((failure as Error | undefined)?.constructor.name).toBe(c.class);
    expect((failure as Error).message).toBe(c.text);
  });
});
