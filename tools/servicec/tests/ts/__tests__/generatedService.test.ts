import { describe, expect, it, vi } from "vitest";
import { FlatweaveError, layoutSchema } from "@vantrel/flatweave";
import type { StructLayout, EnumLayout } from "@vantrel/flatweave";
import type { TavixClient } from "@vantrel/tavix";
import { endpointCatalog } from "../../../../../src/tavix-api/endpointCatalog";
import { serviceManifest } from "../../../../../src/tavix-api/manifest";
import { typeLayoutBlobs } from "../../../../../src/tavix-api/typeLayoutBlobs";
import { createPermissionCatalog } from "../../../../../src/tavix-api/permissionCatalog";
import { declareSchemas } from "../../../../../src/tavix-api/schemas";
import type { Schemas } from "../../../../../src/tavix-api/schemas";
import * as codecs from "../../../../../src/tavix-api/codecs";
import { generatedResponseDecoder } from "../../../../../src/tavix-api/generatedResponseDecoder";
import { api } from "../../../../../src/tavix-api/api";
import { endpointOf } from "../../../../../src/tavix-api/endpointOf";

const HEX = /^[0-9a-f]{64}$/;

describe("service catalogue", () => {
  it("has the counts of the service", () => {
    const count = (kind: string) => endpointCatalog.filter((e) => e.endpointKind === kind).length;
    expect(endpointCatalog).toHaveLength(237);
    expect([count("call"), count("table"), count("export"), count("event")]).toEqual([164, 33, 34, 6]);
    expect(endpointCatalog.filter((e) => e.unitResult)).toHaveLength(75);
    expect(Object.keys(typeLayoutBlobs)).toHaveLength(157);
    expect(new Set(endpointCatalog.map((e) => e.module)).size).toBe(33);
  });

  it.each([
    [48, "events::invalidations", "event-subscription"],
    [58, "general::get_session_info", "function"],
    [234, "table_exports::export_table", "function"],
    [236, "utils_fileserver::login", "function"],
  ])("puts index %i at %s", (index, path, kind) => {
    expect(endpointCatalog[index]).toMatchObject({ index, path, kind });
  });

  it("orders modules by name and keeps each module's endpoints together", () => {
    const modules = endpointCatalog.map((e) => e.module).filter((m, i, all) => all.indexOf(m) === i);
    expect(modules).toEqual([...modules].sort());
    expect(Object.keys(api)).toEqual(modules);
    const ordine = modules.indexOf("produzione_ordine_di_produzine");
    expect(modules.slice(ordine - 1, ordine + 2)).toEqual([
      "produzione_main_page",
      "produzione_ordine_di_produzine",
      "produzione_produzione_in_corso",
    ]);
  });

  it("has a manifest in canonical form", () => {
    expect(serviceManifest).toMatchObject({
      protocolMajor: 2,
      protocolMinor: 0,
      serializationRevision: "flatweave-2026-07-15",
      serviceName: "Vantrel",
    });
    expect(serviceManifest.fingerprint).toMatch(HEX);
    const entries = Object.entries(serviceManifest.endpoints);
    expect(entries.map(([key]) => key)).toEqual(endpointCatalog.map((e) => e.signatureHash));
    for (const [key, contract] of entries) {
      expect(contract.signatureHash).toBe(key);
      expect(contract.requestHash).toMatch(HEX);
      expect(contract.stableId).toMatch(/^[1-9][0-9]*$/);
      expect(BigInt(contract.stableId) < 2n ** 64n).toBe(true);
    }
    expect(new Set(entries.map(([, c]) => c.stableId)).size).toBe(237);
  });
});

describe("permission catalogue", () => {
  it("holds 100 flags, all false, in a fresh tree each time", () => {
    const leaves = (node: object): unknown[] =>
      Object.values(node).flatMap((v) => (typeof v === "object" && v !== null ? leaves(v) : [v]));
    const tree = createPermissionCatalog();
    expect(leaves(tree)).toHaveLength(100);
    expect(leaves(tree).every((v) => v === false)).toBe(true);
    expect(tree.clienti.ordini.DELETE).toBe(false);
    tree.clienti.ordini.DELETE = true;
    expect(createPermissionCatalog().clienti.ordini.DELETE).toBe(false);
  });
});

type Offsets = readonly number[];
const layouts: readonly [keyof Schemas, number, number, Offsets][] = [
  ["OptionalString", 24, 8, [0, 8]],
  ["OptionalDateTime", 12, 4, [0, 4]],
  ["DateRange", 16, 4, [0, 8]],
  ["IdLabelRow", 24, 8, [0, 8]],
  ["ArticleClassificationLookupRow", 56, 8, [0, 4, 8, 24, 40]],
  ["SessionInfo", 72, 8, [0, 8, 24, 40, 56, 64]],
  ["InvalidationEvent", 32, 8, [0, 8, 16]],
  ["GenericTableColumn", 88, 8, [0, 16, 32, 48, 64, 80]],
  ["Node", 72, 8, [0, 8, 16, 24, 40, 56, 60, 64, 68]],
  ["InventoryReportPage", 24, 8, [0, 8]],
  ["ArticleForm", 368, 8, []],
  ["SupplierForm", 288, 8, []],
];

describe("local layout of the declared schemas", () => {
  it.each(layouts)("%s is %i bytes, aligned to %i", (name, size, alignment, offsets) => {
    const root = layoutSchema(declareSchemas()[name]).root as StructLayout | EnumLayout;
    expect([root.size, root.alignment]).toEqual([size, alignment]);
    if (offsets.length === 0) return;
    const actual =
      root.kind === "struct"
        ? root.fields.map((f) => f.offset)
        : [root.tagOffset, root.variants[1]?.payloadOffset];
    expect(actual).toEqual(offsets);
  });

  it("carries the OptionalString blob of the server's generator", () => {
    const blob = typeLayoutBlobs.OptionalStringCodec;
    const header = new DataView(blob.buffer, blob.byteOffset, 8);
    expect([blob.length, header.getUint32(0, true), header.getUint32(4, true)]).toEqual([293, 113, 87]);
  });

  it("binds every codec to its blob, each compiled once", () => {
    const table = codecs as unknown as Record<string, { parse?: unknown }>;
    const missing = Object.keys(typeLayoutBlobs).filter((name) => typeof table[name]?.parse !== "function");
    expect(missing).toEqual([]);
    codecs.compileServiceCodecs();
    expect(codecs.uncompiledServiceCodecs()).toEqual([]);
    expect(codecs.serviceCodec("U32Codec")).toBe(codecs.serviceCodec("U32Codec"));
  });

  it("refuses a blob of another type", () => {
    expect(() => codecs.compileServiceCodec("OptionalStringCodec", typeLayoutBlobs.OptionalU32Codec)).toThrow(
      FlatweaveError,
    );
  });
});

describe("response decoder", () => {
  it.each([48, 3, -1, 237, 1.5])("refuses tag %s", (tag) => {
    expect(() => generatedResponseDecoder(tag, new Uint8Array(0))).toThrow(
      new RangeError("Tavix generated response decoder tag is invalid"),
    );
  });

  it("decodes a unit result from an empty body", () => {
    expect(generatedResponseDecoder(235, new Uint8Array(0))).toBeUndefined();
  });
});

interface Sent {
  readonly route: number;
  readonly size: number;
  readonly index: number;
  readonly resource: bigint;
}

function fakeClient(base: number) {
  const sent: Sent[] = [];
  const aborted: unknown[] = [];
  const client = {
    bindSignature: vi.fn((hash: string) => base + endpointCatalog.findIndex((e) => e.signatureHash === hash)),
    beginGeneratedCall: vi.fn((route: number, size: number, index: number, resource: bigint) => {
      sent.push({ route, size, index, resource });
      return { bytes: new Uint8Array(32 + size), bodyOffset: 32 };
    }),
    finishGeneratedCall: vi.fn(() => Promise.resolve("finished")),
    abortGeneratedCall: vi.fn((_call: unknown, error: unknown) => {
      aborted.push(error);
      return Promise.reject(error);
    }),
  };
  return { client: client as unknown as TavixClient, fake: client, sent, aborted };
}

describe("binding modules", () => {
  it("send get_session_info with its manifest index on the client bound last", async () => {
    const first = fakeClient(1000);
    const second = fakeClient(2000);
    api.general.__tavixBind(first.client);
    await api.general.get_session_info();
    api.general.__tavixBind(second.client);
    await api.general.get_session_info();
    expect(first.sent).toEqual([{ route: 1058, size: 0, index: 58, resource: 0n }]);
    expect(second.sent).toEqual([{ route: 2058, size: 0, index: 58, resource: 0n }]);
    api.general.__tavixBind(first.client);
    expect(first.fake.bindSignature).toHaveBeenCalledTimes(8);
  });

  it("reject a call whose arguments fail to measure before reserving a frame", async () => {
    const { client, fake } = fakeClient(0);
    api.articoli_form.__tavixBind(client);
    await expect(api.articoli_form.get_articolo("not an id" as unknown as number)).rejects.toBeInstanceOf(
      FlatweaveError,
    );
    expect(fake.beginGeneratedCall).not.toHaveBeenCalled();
    expect(fake.finishGeneratedCall).not.toHaveBeenCalled();
  });

  it("abort the reserved frame when writing throws", async () => {
    const { client, fake, aborted } = fakeClient(0);
    api.articoli_main_page.__tavixBind(client);
    const failure = new Error("value changed while writing");
    let reads = 0;
    // Measuring a fixed-size key reads nothing; the write is the first read, the second one throws.
    const key = {
      get id() {
        reads += 1;
        if (reads > 1) throw failure;
        return 1n;
      },
      kind: { variant: "Production" },
    } as unknown as Parameters<typeof api.articoli_main_page.get_inventory_operation>[0];
    await expect(api.articoli_main_page.get_inventory_operation(key)).rejects.toBe(failure);
    expect(fake.beginGeneratedCall).toHaveBeenCalledTimes(1);
    expect(aborted).toEqual([failure]);
    expect(fake.finishGeneratedCall).not.toHaveBeenCalled();
  });

  it("know their endpoint functions and nothing else", () => {
    expect(endpointOf(api.general.get_session_info)).toEqual({
      stableId: endpointCatalog[58]?.stableId,
      module: "general",
      object: null,
      name: "get_session_info",
      path: "general::get_session_info",
      kind: "function",
    });
    const wrapper = () => api.general.get_session_info();
    expect(endpointOf(wrapper)).toBeUndefined();
    expect(endpointOf(api.events.invalidations)?.kind).toBe("event-subscription");
  });
});
