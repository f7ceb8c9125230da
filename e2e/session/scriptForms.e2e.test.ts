// Script-form sessions over the real wire: the client's document codec against the peer's flows.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api } from "../../src/tavix-api";
import { openSession, type OpenedSession } from "../../src/tavix/openSession";
import { decodeDocument, encodeDocument } from "../../src/tavix/runtime-document";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
import { ADMIN, nodePlatform } from "./support";

let peer: RunningPeer;
let session: OpenedSession;

beforeAll(async () => {
  peer = await startPeer();
  session = await openSession(peer.url, ADMIN, new AbortController().signal, nodePlatform().platform);
});
afterAll(async () => {
  session?.close();
  await peer?.stop();
});

type Session = { id: string; version: bigint; phase: string; view?: Record<string, unknown>; title: string };
const decoded = async (answer: Promise<Parameters<typeof decodeDocument>[0]>): Promise<Session> =>
  decodeDocument(await answer) as unknown as Session;
const submit = (s: Session, operation: string, input: unknown) =>
  decoded(api.runtime_agents.form_submit(s.id, s.version, operation, encodeDocument(input)));

describe("script forms against the peer", () => {
  it("lists a plant's views", async () => {
    const list = decodeDocument(await api.runtime_agents.script_views(1)) as unknown as { title: string }[];
    expect(JSON.stringify(list)).toContain(
      '{"id":"cambio-formato-flacone","title":"Cambio formato flacone"}',
    );
    expect(list.length).toBe(5);
  });

  it("carries the versions above 2^53 exactly through a whole flow", async () => {
    let s = await decoded(api.runtime_agents.script_view_open(1, "cambio-formato-flacone"));
    expect([s.phase, s.version]).toEqual(["pending", 2n ** 53n + 1n]);
    // The version a double would round to is refused.
    await expect(submit({ ...s, version: BigInt(Number(s.version)) }, "start", null)).rejects.toThrow(
      "Versione della sessione non aggiornata: riaprire il modulo",
    );
    s = await submit(s, "start", null);
    expect([s.phase, s.version]).toEqual(["form", 2n ** 53n + 2n]);
    s = await submit(s, "submit", {
      formato: "Flacone 500 ml",
      lotto: "L2407-118",
      pezzi: 1200,
      noteTurno: null,
    });
    const summary = (
      s.view as { layout: { children: { schema: { properties: Record<string, { const: unknown }> } }[] } }
    ).layout.children[0]?.schema.properties;
    expect(summary?.pezzi?.const).toBe(1200);
    expect(summary?.velocita?.const).toBe(120);
    expect(s.version).toBe(2n ** 53n + 3n);
    s = await submit(s, "submit", {});
    expect([s.phase, s.version]).toEqual(["complete", 2n ** 53n + 4n]);
  });

  it("answers an options console and ends its session", async () => {
    const request = (console: string, operation: string) =>
      JSON.stringify({
        session: crypto.randomUUID(),
        console,
        path: ["ricetta"],
        operation,
        input: {},
        binding: {},
      });
    const recipes = decodeDocument(
      await api.runtime_agents.console_request(1, 0n, request("recipes", "list")),
    ) as {
      items: { label: string; speed: number; volume: number }[];
    };
    expect(recipes.items.length).toBe(40);
    expect({ ...recipes.items[0] }).toMatchObject({
      label: "Shampoo camomilla - Flacone 250 ml",
      speed: 150,
      volume: 250,
    });
    expect(
      JSON.stringify(
        decodeDocument(await api.runtime_agents.console_request(1, 0n, request("recipes", "close"))),
      ),
    ).toBe("{}");
    await expect(api.runtime_agents.console_request(1, 0n, request("bilance", "list"))).rejects.toThrow(
      "Console bilance non disponibile",
    );
  });

  it("refuses an unknown view with its text", async () => {
    await expect(api.runtime_agents.script_view_open(1, "nessuno")).rejects.toThrow(
      "Modulo nessuno non trovato",
    );
  });
});
