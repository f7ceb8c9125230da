import { describe, expect, it } from "vitest";
import {
  currentRelease,
  isBindingValid,
  isValidScriptPath,
  newBinding,
  offeredReleases,
  parseCatalog,
  plantPatch,
  type PluginBinding,
  type PluginRelease,
} from "../model";
import { syncModels, type ModelHost } from "../scriptModels";

function release(pluginId: string, version: string, more: Partial<PluginRelease> = {}): PluginRelease {
  const [parsed] = parseCatalog(JSON.stringify([{ pluginId, version, name: pluginId, scope: "project" }]));
  if (!parsed) throw new Error("the catalog gave no release");
  return { ...parsed, ...more };
}
const binding = (pluginId: string, alias = pluginId): PluginBinding => ({ ...newBinding(), pluginId, alias });

describe("the current release of a plug-in", () => {
  it.each([
    [["1.9.0", "1.10.0"], "1.10.0"],
    [["1.2", "latest"], undefined],
    [["1.99.0", "2.0.0+build.5"], "2.0.0+build.5"],
    [["1.0.0+b", "1.0.0+a"], "1.0.0+b"],
  ])("among %j is %s", (versions, expected) => {
    expect(
      currentRelease(
        versions.map((v) => release("p", v)),
        "p",
      )?.version,
    ).toBe(expected);
  });

  it("keeps the earlier of two equal versions", () => {
    const first = release("p", "1.0.0", { name: "primo" });
    expect(currentRelease([first, release("p", "1.0.0", { name: "secondo" })], "p")).toBe(first);
  });
});

describe("the plug-ins offered for a new binding", () => {
  const releases = [
    release("contatori", "1.0.0", { maximumBindings: 1 }),
    release("modbus", "1.99.0"),
    release("modbus", "2.0.0"),
    release("mqtt", "3.1.0", { scope: "agent" }),
  ];
  it.each([
    ["project", [], ["contatori@1.0.0", "modbus@2.0.0"]],
    ["project", [binding("contatori")], ["modbus@2.0.0"]],
    ["agent", [], ["mqtt@3.1.0"]],
    // An agent's alias is the plug-in's id, so a second binding could never be saved.
    ["agent", [binding("mqtt")], []],
  ] as const)("in scope %s with %j bound", (scope, bound, expected) => {
    expect(offeredReleases(releases, bound, scope).map((r) => `${r.pluginId}@${r.version}`)).toEqual(
      expected,
    );
  });

  it("refuses a repeated or overlong alias", () => {
    const list = [binding("modbus", "linea")];
    expect(isBindingValid(releases, list, binding("modbus", "linea"), -1)).toBe(false);
    expect(isBindingValid(releases, list, binding("modbus", "a".repeat(129)), -1)).toBe(false);
    expect(isBindingValid(releases, list, binding("modbus", "a".repeat(128)), -1)).toBe(true);
    expect(isBindingValid(releases, list, binding("modbus", "linea"), 0)).toBe(true);
  });
});

describe("a script file's path", () => {
  it.each([
    ["src/a.ts", true],
    ["main.js", true],
    ["/a.ts", false],
    ["a/../b.ts", false],
    ["./a.ts", false],
    ["a.tsx", false],
    ["a b.ts", false],
    [`${"a".repeat(509)}.ts`, true],
    [`${"a".repeat(510)}.ts`, false],
  ])("%s is %s", (path, valid) => expect(isValidScriptPath(path)).toBe(valid));
});

describe("the plant's patch", () => {
  const state = {
    project: { entry: "main.ts", files: [{ path: "main.ts", source: "x" }], plugins: [binding("modbus")] },
    agentId: null,
    enabled: false,
  };
  it.each([
    [{ assignment: true, script: false, plugins: false }, ["assignment"]],
    [{ assignment: false, script: false, plugins: true }, ["plugins"]],
    [{ assignment: false, script: true, plugins: true }, ["script", "plugins"]],
  ])("of %j holds %j", (dirty, parts) => {
    const patch = JSON.parse(plantPatch(state, dirty)) as Record<string, unknown>;
    expect(Object.keys(patch)).toEqual(parts);
    if (patch.script) expect(Object.keys(patch.script as object)).toEqual(["entry", "files"]);
    if (patch.assignment) expect(patch.assignment).toEqual({ agentId: null, enabled: false });
  });
});

describe("the editor's models", () => {
  it("follow the project's files", () => {
    const made: string[] = [];
    const disposed: string[] = [];
    const host: ModelHost<{ uri: string; text: string }> = {
      create: (text, language, uri) => (made.push(`${language} ${uri}`), { uri, text }),
      getValue: (model) => model.text,
      setValue: (model, text) => void (model.text = text),
      dispose: (model) => void disposed.push(model.uri),
    };
    const models = new Map<string, { uri: string; text: string }>();
    const base = "file:///plants/1/u/";
    syncModels(host, models, base, [
      { path: "main.ts", source: "a" },
      { path: "lib.js", source: "b" },
    ]);
    syncModels(host, models, base, [{ path: "main.ts", source: "c" }]);
    expect(made).toEqual(["typescript file:///plants/1/u/main.ts", "javascript file:///plants/1/u/lib.js"]);
    expect(disposed).toEqual(["file:///plants/1/u/lib.js"]);
    expect(models.get("main.ts")?.text).toBe("c");
  });
});
