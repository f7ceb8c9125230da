import { asRecord, cloneValue, isObject, readPath, writeJson, type JsonRecord } from "./model";

/** A console or view as plug-ins and scripts describe it (read loosely: every member is optional). */
export type ViewDescriptor = Readonly<JsonRecord>;

/** How forms reach the consoles of a plug-in or a plant. */
export interface ConsoleAccess {
  readonly descriptors: readonly ViewDescriptor[];
  canInvoke(descriptor: ViewDescriptor, operationId: string): boolean;
  invoke(
    session: string,
    descriptor: ViewDescriptor,
    path: readonly string[],
    configuration: unknown,
    operation: string,
    input: unknown,
  ): Promise<unknown>;
}

/** The declared operations of a descriptor, as {id, access}. */
export function declaredOperations(descriptor: ViewDescriptor): { id: string; access: unknown }[] {
  const operations = descriptor.operations;
  if (!Array.isArray(operations)) return [];
  return operations
    .filter((operation): operation is JsonRecord => isObject(operation) && typeof operation.id === "string")
    .map((operation) => ({ id: operation.id as string, access: operation.access }));
}

export const descriptorId = (descriptor: ViewDescriptor): string =>
  typeof descriptor.id === "string" ? descriptor.id : "";

/** A descriptor's collection path as texts; none when it has no list. */
export const collectionPathOf = (descriptor: ViewDescriptor): string[] =>
  Array.isArray(descriptor.collectionPath) ? descriptor.collectionPath.map((segment) => String(segment)) : [];

/** One option a console offered: its value, text, disabled flag and the sibling defaults it brings. */
export interface RemoteOption {
  readonly value: string | number;
  readonly label: string;
  readonly disabled: boolean;
  readonly defaults: JsonRecord;
}

export interface OptionsSource {
  readonly console?: unknown;
  readonly operation?: unknown;
  readonly configuration?: unknown;
  readonly path?: unknown;
  readonly input?: unknown;
  readonly itemsPath?: unknown;
  readonly valuePath?: unknown;
  readonly labelPath?: unknown;
  readonly disabledPath?: unknown;
  readonly defaults?: unknown;
  readonly excludeValuesFrom?: unknown;
}

const pathOr = (path: unknown, fallback: string): string | readonly (string | number)[] =>
  typeof path === "string" || Array.isArray(path) ? (path as string | (string | number)[]) : fallback;

/** The options of a console answer; throws the given text when the list is missing. */
export function readOptions(result: unknown, source: OptionsSource, invalidOptions: string): RemoteOption[] {
  const items = readPath(result, pathOr(source.itemsPath, "/items"));
  if (!Array.isArray(items)) throw new Error(invalidOptions);
  const seen = new Set<string | number>();
  const options: RemoteOption[] = [];
  for (const item of items as unknown[]) {
    const value = readPath(item, pathOr(source.valuePath, "/value"));
    const label = readPath(item, pathOr(source.labelPath, "/label"));
    if ((typeof value !== "string" && typeof value !== "number") || typeof label !== "string") continue;
    if (seen.has(value)) continue;
    seen.add(value);
    const defaults: JsonRecord = {};
    for (const [name, path] of Object.entries(asRecord(source.defaults))) {
      const found = readPath(item, path as string);
      if (found !== undefined) defaults[name] = cloneValue(found);
    }
    options.push({
      value,
      label,
      disabled: readPath(item, pathOr(source.disabledPath, "/disabled")) === true,
      defaults,
    });
  }
  return options;
}

/** The values found at `path` in `value`, where "*" stands for every member. */
export function valuesAtPattern(value: unknown, path: unknown): unknown[] {
  const segments =
    typeof path === "string"
      ? path.split("/").filter((segment) => segment !== "")
      : Array.isArray(path)
        ? path.map(String)
        : [];
  let current: unknown[] = [value];
  for (const segment of segments) {
    const next: unknown[] = [];
    for (const item of current) {
      if (typeof item !== "object" || item === null) continue;
      if (segment === "*") next.push(...Object.keys(item).map((key) => (item as JsonRecord)[key]));
      else {
        const found = readPath(item, [segment]);
        if (found !== undefined) next.push(found);
      }
    }
    current = next;
  }
  return current;
}

export const OPTIONS_CACHE_LIMIT = 64;
const caches = new WeakMap<ConsoleAccess, Map<string, Promise<RemoteOption[]>>>();

/** The request key of an options load. */
export const optionsCacheKey = (
  descriptor: string,
  path: readonly string[],
  configuration: unknown,
  operation: string,
  input: unknown,
): string => writeJson([descriptor, path, configuration, operation, input]) ?? "";

/**
 * The options of one request, shared by every field of the same console access: at most 64 requests
 * are kept (the oldest goes first), a failed one is dropped, `reload` asks again.
 */
export function loadOptions(
  access: ConsoleAccess,
  key: string,
  reload: boolean,
  request: () => Promise<RemoteOption[]>,
): Promise<RemoteOption[]> {
  let cache = caches.get(access);
  if (!cache) {
    cache = new Map();
    caches.set(access, cache);
  }
  const cached = cache.get(key);
  if (cached && !reload) return cached;
  cache.delete(key);
  if (cache.size >= OPTIONS_CACHE_LIMIT) {
    const oldest = cache.keys().next();
    if (!oldest.done) cache.delete(oldest.value);
  }
  const pending = request();
  cache.set(key, pending);
  const own = cache;
  pending.catch(() => {
    if (own.get(key) === pending) own.delete(key);
  });
  return pending;
}

/** Runs a console operation in a session of its own and always closes that session afterwards. */
export async function invokeOnce(
  access: ConsoleAccess,
  descriptor: ViewDescriptor,
  path: readonly string[],
  configuration: unknown,
  operation: string,
  input: unknown,
): Promise<unknown> {
  const session = crypto.randomUUID();
  try {
    return await access.invoke(session, descriptor, path, configuration, operation, input);
  } finally {
    await access.invoke(session, descriptor, path, configuration, "close", {}).catch(() => undefined);
  }
}
