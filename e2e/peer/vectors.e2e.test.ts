import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import * as tavixApi from "../../src/tavix-api";
import { peerIsBuilt, startPeer, type RunningPeer } from "./peerHarness";

/** A type as the compiler's layout tables describe it. */
interface TableType {
  readonly kind: string;
  readonly scalar?: string;
  readonly split?: boolean;
  readonly element?: TableType;
  readonly value?: TableType;
  readonly root?: TableType;
  readonly name?: string;
}
interface TableRecord {
  readonly name: string;
  readonly kind: "struct" | "tuple" | "enum";
  readonly fields?: readonly { readonly name: string; readonly type: TableType }[];
  readonly variants?: readonly { readonly name: string; readonly type: TableType }[];
}
interface Codec {
  parse(bytes: Uint8Array): unknown;
  serializedSize(value: unknown): number;
  serializeInto(value: unknown, target: Uint8Array, offset: number): number;
}

const generated = fileURLToPath(new URL("../../server/generated/", import.meta.url));
const codecList = (
  JSON.parse(readFileSync(`${generated}codecs.json`, "utf8")) as {
    codecs: { name: string; root: TableType }[];
  }
).codecs;
const records = new Map(
  (JSON.parse(readFileSync(`${generated}types.json`, "utf8")) as { records: TableRecord[] }).records.map(
    (r) => [r.name, r],
  ),
);

function recordOf(type: TableType): TableRecord {
  const record = records.get(type.name ?? "");
  if (record === undefined) throw new Error(`unknown record ${String(type.name)}`);
  return record;
}

const isByteSequence = (type: TableType): boolean =>
  type.kind === "seq" && type.element?.kind === "scalar" && type.element.scalar === "u8";

/** The peer's JSON form of a value read through the TypeScript library's views. */
function plainOf(view: unknown, type: TableType): unknown {
  const v = view as Record<string, unknown>;
  switch (type.kind) {
    case "unit":
      return null;
    case "scalar":
      return typeof view === "bigint" ? Number(view) : view;
    case "string":
      return (view as { decode(): string }).decode();
    case "pooledStr":
      return (view as { value: string }).value;
    case "padded":
      return plainOf(view, type.value as TableType);
    case "pooledRoot":
      return plainOf(view, type.root as TableType);
    case "seq": {
      if (isByteSequence(type)) return Array.from(view as Uint8Array);
      const sequence = view as { length: number; get(i: number): unknown };
      return Array.from({ length: sequence.length }, (_, i) =>
        plainOf(sequence.get(i), type.element as TableType),
      );
    }
    default: {
      const record = recordOf(type);
      if (record.kind === "enum") {
        const variant = record.variants?.find((x) => x.name === v.variant);
        if (variant === undefined) throw new Error(`unknown variant ${String(v.variant)}`);
        return variant.type.kind === "unit"
          ? { variant: variant.name }
          : { variant: variant.name, value: plainOf(v.value, variant.type) };
      }
      return Object.fromEntries((record.fields ?? []).map((f) => [f.name, plainOf(v[f.name], f.type)]));
    }
  }
}

/** The TypeScript library's writing form of a value in the peer's JSON form. */
function writable(value: unknown, type: TableType): unknown {
  const v = value as Record<string, unknown>;
  switch (type.kind) {
    case "scalar":
      return !type.split && (type.scalar === "u64" || type.scalar === "i64")
        ? BigInt(value as number)
        : value;
    case "padded":
      return writable(value, type.value as TableType);
    case "pooledRoot":
      return writable(value, type.root as TableType);
    case "seq":
      return isByteSequence(type)
        ? new Uint8Array(value as number[])
        : (value as unknown[]).map((item) => writable(item, type.element as TableType));
    case "record": {
      const record = recordOf(type);
      if (record.kind === "enum") {
        const variant = record.variants?.find((x) => x.name === v.variant);
        return variant === undefined || variant.type.kind === "unit"
          ? { variant: v.variant }
          : { variant: v.variant, value: writable(v.value, variant.type) };
      }
      return Object.fromEntries((record.fields ?? []).map((f) => [f.name, writable(v[f.name], f.type)]));
    }
    default:
      return value;
  }
}

/** nlohmann's JSON form of byte sequences becomes a plain list of numbers. */
function normalized(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(normalized);
  if (value !== null && typeof value === "object") {
    const o = value as Record<string, unknown>;
    if (Array.isArray(o.bytes) && "subtype" in o) return o.bytes;
    return Object.fromEntries(Object.entries(o).map(([k, x]) => [k, normalized(x)]));
  }
  return value;
}

describe.skipIf(!peerIsBuilt())("cross-language vectors of every codec", () => {
  let peer: RunningPeer;
  beforeAll(async () => {
    peer = await startPeer();
  });
  afterAll(async () => {
    await peer.stop();
  });

  it("lists the same codecs as the generated bindings", async () => {
    const listed = (await peer.control("codecs")).codecs as string[];
    expect(listed.sort()).toEqual(codecList.map((c) => c.name).sort());
  });

  it.each(codecList.map((c) => [c.name, c.root] as const))(
    "%s reads and writes the same in both",
    async (name, root) => {
      const codec = (tavixApi as unknown as Record<string, Codec>)[name];
      if (codec === undefined) throw new Error(`the bindings have no ${name}`);
      const written = await peer.control("vector-write", { codec: name });
      const peerValue = normalized(written.value);
      const peerBytes = new Uint8Array(Buffer.from(written.bytes as string, "base64"));
      expect(plainOf(codec.parse(peerBytes), root)).toEqual(peerValue);

      const value = writable(peerValue, root);
      const ours = new Uint8Array(codec.serializedSize(value));
      codec.serializeInto(value, ours, 0);
      expect(Array.from(ours)).toEqual(Array.from(peerBytes)); // both writers place blocks canonically
      const read = await peer.control("vector-read", {
        codec: name,
        bytes: Buffer.from(ours).toString("base64"),
      });
      expect(read.ok).toBe(true);
      expect(normalized(read.value)).toEqual(peerValue);
    },
  );
});
