// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, screen, waitFor } from "@solidjs/testing-library";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import { createPermissionCatalog, type PermissionTree } from "../../../tavix-api/permissionCatalog";
import { DocumentCodec } from "../../../tavix-api/codecs";
import { encodeDocument } from "../../../tavix/runtime-document";
import { renderWindow } from "../../../test-kit/renderWindow";
import { credentialDate, saveAgentArguments, type AgentState } from "../AgentSettings";
import { CriticalLogs, readCriticalLogs, unreadOf } from "../CriticalLogs";
import { projectCounts, RuntimeAgents } from "../RuntimeAgents";

beforeAll(stubLayoutApis);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const state: AgentState = {
  automaticUpdates: true,
  identifier: "6f1c",
  id: 3,
  revision: 4n,
  name: "Miscelazione",
  enabled: true,
  bindings: [
    { alias: "mqtt", pluginId: "mqtt", version: "latest", enabled: true, configuration: {}, resources: [] },
  ],
  unreadable: false,
  credentials: [],
};
const permissions = (...flags: (keyof PermissionTree["runtime_agents"])[]): PermissionTree => {
  const p = createPermissionCatalog();
  for (const flag of flags) p.runtime_agents[flag] = true;
  return p;
};

describe("what saving an agent sends", () => {
  it.each([
    {
      case: "without UPDATE_MANAGE, None",
      flags: ["MANAGE"] as const,
      value: state,
      updates: { variant: "None" },
    },
    {
      case: "with UPDATE_MANAGE, the value",
      flags: ["UPDATE_MANAGE"] as const,
      value: state,
      updates: { variant: "Some", value: true },
    },
    {
      case: "with UPDATE_MANAGE and no value from the server, None",
      flags: ["UPDATE_MANAGE"] as const,
      value: { ...state, automaticUpdates: undefined },
      updates: { variant: "None" },
    },
  ])("automatic updates $case", ({ flags, value, updates }) => {
    expect(saveAgentArguments(value, false, permissions(...flags))).toEqual([
      updates,
      3,
      4n,
      "Miscelazione",
      true,
      "",
    ]);
  });

  it("sends the bindings as JSON only once they changed", () => {
    const [, , , , , bindings] = saveAgentArguments(state, true, permissions("PLUGINS_MANAGE"));
    expect(JSON.parse(bindings)).toEqual(state.bindings);
  });
});

describe("counts of the list and of the events", () => {
  it.each([
    { projects: [], scripts: 0, failures: 0 },
    {
      projects: [
        { projectId: 1, state: "running", detail: "" },
        { projectId: 0, state: "running", detail: "" },
        { projectId: 0, state: "failed", detail: "x" },
        { projectId: 2, state: "preparing", detail: "" },
      ],
      scripts: 1,
      failures: 1,
    },
  ])("$scripts running, $failures failed", ({ projects, scripts, failures }) => {
    expect(projectCounts([{ agentId: 5, projects }], 5)).toEqual({ scripts, failures });
    expect(projectCounts(undefined, 5)).toEqual({ scripts: 0, failures: 0 });
  });

  const page = readCriticalLogs({
    rows: [],
    hasMore: false,
    counts: [
      { deviceUuid: "a", count: 3 },
      { deviceUuid: "b", count: 4 },
    ],
  });
  it.each([
    [undefined, 7],
    ["a", 3],
    ["c", 0],
  ])("unread of %s: %d", (identifier, count) => {
    expect(unreadOf(page, identifier)).toBe(count);
  });
});

/** A document stream item as the peer sends it. */
function documentItem(value: unknown): unknown {
  const document = encodeDocument(value as never);
  const bytes = new Uint8Array(DocumentCodec.serializedSize(document));
  DocumentCodec.serializeInto(document, bytes, 0);
  return DocumentCodec.parse(bytes);
}

describe("the agents list's badges", () => {
  it("stay empty until presence is known, then show each agent's state", async () => {
    let publish: (item: unknown) => void = () => undefined;
    const presence = {
      initial: undefined,
      stream: {
        [Symbol.asyncIterator]: () => ({
          next: () =>
            new Promise<IteratorResult<unknown>>(
              (resolve) => (publish = (value) => resolve({ done: false, value })),
            ),
        }),
        cancel: () => Promise.resolve(),
      },
    };
    const agent = (id: number, name: string, enabled: boolean) => ({
      revision: 1n,
      id,
      name,
      identifier: `id-${id}`,
      enabled,
    });
    await renderWindow(RuntimeAgents, undefined, {
      permissions: (p) => {
        p.runtime_agents.STATUS = true;
        p.runtime_agents.VIEW = true;
      },
      answers: {
        "runtime_agents::list_agents": [agent(1, "Uno", true), agent(2, "Due", true), agent(3, "Tre", false)],
        "runtime_agents::presence": () => presence,
      },
    });
    const badges = async (): Promise<string[]> => {
      await screen.findByText("Uno");
      return screen.getAllByTestId("agent-status").map((b) => b.textContent ?? "");
    };
    await waitFor(async () => expect(await badges()).toEqual(["", "", "Disabilitato"]));
    publish(documentItem({ agents: [{ agentId: 1, projects: [] }], configurationRevision: 1 }));
    await waitFor(async () => expect(await badges()).toEqual(["Collegato", "Scollegato", "Disabilitato"]));
  });
});

describe("the critical events list", () => {
  it("shows an event whose time lies beyond any date without its time, and keeps the others", async () => {
    const row = (id: number, createdMs: number, agentName: string) => ({
      id,
      createdMs,
      agentName,
      acknowledgedMs: null,
      source: "runtimeUpdate",
      detail: "",
    });
    const item = documentItem({
      rows: [row(2, 1e20, "Orologio guasto"), row(1, Date.UTC(2026, 11, 16, 10), "Miscelazione")],
      hasMore: false,
      counts: [],
    });
    let sent = false;
    await renderWindow(CriticalLogs, undefined, {
      permissions: (p) => (p.runtime_agents.CRITICAL_LOG_VIEW = true),
      answers: {
        "runtime_agents::critical_logs": () => ({
          initial: undefined,
          stream: {
            [Symbol.asyncIterator]: () => ({
              next: () =>
                sent
                  ? new Promise<IteratorResult<unknown>>(() => undefined)
                  : ((sent = true), Promise.resolve({ done: false, value: item })),
            }),
            cancel: () => Promise.resolve(),
          },
        }),
      },
    });
    await screen.findByText("Miscelazione");
    expect(screen.getByText("Orologio guasto")).toBeTruthy();
    const times = Array.from(screen.getByRole("log", { name: "Eventi critici" }).querySelectorAll("time"));
    expect(times.map((time) => time.hasAttribute("datetime"))).toEqual([false, true]);
    expect(times[0]?.textContent).toBe("");
  });
});

describe("a credential's expiry", () => {
  it.each([
    ["a date", Date.UTC(2027, 2, 9, 12) / 1000, "09/03/2027"],
    ["a time beyond any date", 2 ** 53, ""],
  ])("%s", (_name, seconds, text) => {
    expect(credentialDate(seconds)).toBe(text);
  });
});
