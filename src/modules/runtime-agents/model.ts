import { asRecord, isObject, isValidAlias, writeJson, type JsonRecord } from "../../declarative-ui/model";
import type { ResourceEntry } from "../../declarative-ui/SchemaForm/types";
import type { ViewDescriptor } from "../../declarative-ui/consoleAccess";

/** One release of a plug-in in the server's catalog. */
export interface PluginRelease {
  readonly pluginId: string;
  readonly version: string;
  readonly name: string;
  readonly scope: string;
  readonly kinds: readonly string[];
  /** Type library name to declaration text. */
  readonly definitions: Readonly<Record<string, string>>;
  readonly settingsSchema: unknown;
  readonly uiSchema: unknown;
  readonly consoles: readonly ViewDescriptor[];
  readonly maximumBindings: number;
  readonly artifacts: readonly { readonly sha256: string }[];
}

/** How an agent or a plant's project uses a plug-in. */
export interface PluginBinding {
  readonly alias: string;
  readonly pluginId: string;
  readonly version: string;
  readonly enabled: boolean;
  readonly configuration: JsonRecord;
  readonly resources: readonly ResourceEntry[];
}

export type DownloadPhase = "queued" | "downloading" | "verifying" | "restarting" | "installed" | "failed";

/** One download an agent reports: a plug-in or the agent's own runtime. */
export interface PluginDownload {
  readonly jobId: string;
  readonly package: { readonly kind: string; readonly id: string };
  readonly sha256: string;
  readonly received: number;
  readonly bytes: number;
  readonly phase: DownloadPhase | string;
  readonly detail: string;
}

export interface ScriptFile {
  readonly path: string;
  readonly source: string;
}

/** A plant's automation: its script files and the plug-ins they use. */
export interface ScriptProject {
  readonly entry: string;
  readonly files: readonly ScriptFile[];
  readonly plugins: readonly PluginBinding[];
}

export const DEFAULT_MAXIMUM_BINDINGS = 64;
export const MAXIMUM_PATH_LENGTH = 512;

export const defaultScriptProject = (): ScriptProject => ({
  entry: "main.ts",
  files: [{ path: "main.ts", source: "" }],
  plugins: [],
});

export const newBinding = (): PluginBinding => ({
  alias: "",
  pluginId: "",
  version: "latest",
  enabled: false,
  configuration: {},
  resources: [],
});

const text = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);
const list = (value: unknown): readonly unknown[] => (Array.isArray(value) ? value : []);

const RELEASE_VERSION = /^\d+\.\d+\.\d+(?:\+.*)?$/;
const versionOrder = new Intl.Collator("en", { numeric: true });

/** The plug-in's newest release with a release version; between equal versions the earlier one. */
export function currentRelease(
  releases: readonly PluginRelease[],
  pluginId: string,
): PluginRelease | undefined {
  let best: PluginRelease | undefined;
  for (const release of releases) {
    if (release.pluginId !== pluginId || !RELEASE_VERSION.test(release.version)) continue;
    if (best === undefined || versionOrder.compare(release.version, best.version) > 0) best = release;
  }
  return best;
}

const ACTIVE_PHASES: ReadonlySet<string> = new Set(["queued", "downloading", "verifying", "restarting"]);

export const isActiveDownload = (download: PluginDownload): boolean => ACTIVE_PHASES.has(download.phase);

// ^(?!\/)(?!.*(?:^|\/)\.{1,2}(?:\/|$))[A-Za-z0-9_./-]+\.(?:ts|js)$
const SCRIPT_PATH = /^(?!\/)(?!.*(?:^|\/)\.{1,2}(?:\/|$))[A-Za-z0-9_./-]+\.(?:ts|js)$/;

/** A project file's path: relative, no "." or ".." segment, plain characters, ".ts" or ".js". */
export const isValidScriptPath = (path: string): boolean =>
  path.length <= MAXIMUM_PATH_LENGTH && SCRIPT_PATH.test(path);

/** Why a new file's path cannot be added, or null when it can. */
export function newFileProblem(project: ScriptProject, path: string): string | null {
  if (!isValidScriptPath(path)) return "Percorso non valido";
  if (project.files.some((file) => file.path === path)) return "Percorso già usato";
  return null;
}

// ---------------------------------------------------------------------------------------------------
// Reading what the server sends

function parseResources(value: unknown): ResourceEntry[] {
  return list(value)
    .filter(isObject)
    .map((entry) => ({ alias: text(entry.alias), id: typeof entry.id === "number" ? entry.id : 0 }));
}

export function parseBinding(value: unknown): PluginBinding {
  const record = asRecord(value);
  return {
    alias: text(record.alias),
    pluginId: text(record.pluginId),
    version: text(record.version, "latest"),
    enabled: record.enabled === true,
    configuration: isObject(record.configuration) ? record.configuration : {},
    resources: parseResources(record.resources),
  };
}

export const parseBindings = (value: unknown): PluginBinding[] => list(value).map(parseBinding);

function parseRelease(value: unknown): PluginRelease {
  const record = asRecord(value);
  const definitions: Record<string, string> = {};
  for (const [name, declaration] of Object.entries(asRecord(record.definitions)))
    if (typeof declaration === "string") definitions[name] = declaration;
  return {
    pluginId: text(record.pluginId),
    version: text(record.version),
    name: text(record.name),
    scope: text(record.scope),
    kinds: list(record.kinds).filter((kind): kind is string => typeof kind === "string"),
    definitions,
    settingsSchema: record.settingsSchema,
    uiSchema: record.uiSchema,
    consoles: list(record.consoles).filter(isObject),
    maximumBindings:
      typeof record.maximumBindings === "number" ? record.maximumBindings : DEFAULT_MAXIMUM_BINDINGS,
    artifacts: list(record.artifacts)
      .filter(isObject)
      .map((artifact) => ({ sha256: text(artifact.sha256) })),
  };
}

/** The catalog's releases; a text that is not a list gives none. */
export function parseCatalog(json: string): PluginRelease[] {
  try {
    return list(JSON.parse(json)).map(parseRelease);
  } catch {
    return [];
  }
}

/** A project from its stored text; null when the text is not a JSON object. */
export function parseScriptProject(json: string): ScriptProject | null {
  let value: unknown;
  try {
    value = JSON.parse(json);
  } catch {
    return null;
  }
  if (!isObject(value)) return null;
  const files = list(value.files)
    .filter(isObject)
    .map((file) => ({ path: text(file.path), source: text(file.source) }));
  return {
    entry: text(value.entry, files[0]?.path ?? "main.ts"),
    files,
    plugins: parseBindings(value.plugins),
  };
}

export function parseDownload(value: unknown): PluginDownload {
  const record = asRecord(value);
  const pkg = asRecord(record.package);
  return {
    jobId: text(record.jobId),
    package: { kind: text(pkg.kind), id: text(pkg.id) },
    sha256: text(record.sha256),
    received: typeof record.received === "number" ? record.received : 0,
    bytes: typeof record.bytes === "number" ? record.bytes : 0,
    phase: text(record.phase),
    detail: text(record.detail),
  };
}

// ---------------------------------------------------------------------------------------------------
// Bindings

/** Plug-ins a new binding may use: current releases of the scope with room for another binding. */
export function offeredReleases(
  releases: readonly PluginRelease[],
  bindings: readonly PluginBinding[],
  scope: string,
): PluginRelease[] {
  return releases.filter((release) => {
    if (release.scope !== scope || currentRelease(releases, release.pluginId) !== release) return false;
    const used = bindings.filter((binding) => binding.pluginId === release.pluginId).length;
    // An agent's binding takes the plug-in's id as its alias, so it can hold only one of each.
    const limit = scope === "agent" ? Math.min(1, release.maximumBindings) : release.maximumBindings;
    return used < limit;
  });
}

/** Whether the edited binding can be stored at `index` (-1 for a new one) of the list. */
export function isBindingValid(
  releases: readonly PluginRelease[],
  bindings: readonly PluginBinding[],
  edited: PluginBinding,
  index: number,
): boolean {
  if (currentRelease(releases, edited.pluginId) === undefined || !isValidAlias(edited.alias)) return false;
  return !bindings.some((binding, i) => i !== index && binding.alias === edited.alias);
}

/** Whether every binding of a list has a valid alias that no other binding repeats. */
export function bindingsValid(bindings: readonly PluginBinding[]): boolean {
  const aliases = new Set<string>();
  for (const binding of bindings) {
    if (!isValidAlias(binding.alias) || aliases.has(binding.alias)) return false;
    aliases.add(binding.alias);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------
// The plant's patch

export interface DirtyParts {
  readonly assignment: boolean;
  readonly script: boolean;
  readonly plugins: boolean;
}

export const CLEAN: DirtyParts = { assignment: false, script: false, plugins: false };

export interface PlantState {
  readonly project: ScriptProject;
  readonly agentId: number | null;
  readonly enabled: boolean;
}

/** The JSON of the parts that changed, as the plant's save takes it. */
export function plantPatch(state: PlantState, dirty: DirtyParts): string {
  const patch: JsonRecord = {};
  if (dirty.assignment) patch.assignment = { agentId: state.agentId, enabled: state.enabled };
  if (dirty.script) patch.script = { entry: state.project.entry, files: state.project.files };
  if (dirty.plugins) patch.plugins = state.project.plugins;
  return writeJson(patch) ?? "{}";
}
