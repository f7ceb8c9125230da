import { PageLinkError } from "./PageLinkError";
import type { WindowBuilder, WindowHandle, WindowManagerObject } from "./window-types";

const PAGE_LINK_ID = /^[a-z][a-z0-9._-]*$/;
const PROTOCOL = "page:";
// Longer texts are refused before parsing, so a pasted blob cannot make the parser do unbounded work.
const MAX_PAGE_LINK_LENGTH = 16384;

interface LinkOpener {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- the registry holds definitions of every argument type
  readonly builder: WindowBuilder<any>;
  readonly parseArgs: (linkArgs: unknown) => unknown;
}

// Shared by the whole page: one id names one definition.
const openers = new Map<string, LinkOpener>();

function canonical(value: unknown, seen: Set<object>): string {
  if (value === null || typeof value === "string" || typeof value === "boolean") return JSON.stringify(value);
  if (typeof value === "number") {
    if (!Number.isFinite(value))
      throw new PageLinkError("invalid_args", "Page link arguments must be JSON values.");
    return JSON.stringify(value);
  }
  if (typeof value !== "object")
    throw new PageLinkError("invalid_args", "Page link arguments must be JSON values.");
  if (seen.has(value))
    throw new PageLinkError("invalid_args", "Page link arguments must be plain JSON values.");
  seen.add(value);
  try {
    if (Array.isArray(value)) return `[${value.map((item: unknown) => canonical(item, seen)).join(",")}]`;
    const prototype: unknown = Object.getPrototypeOf(value);
    if (prototype !== Object.prototype && prototype !== null)
      throw new PageLinkError("invalid_args", "Page link arguments must be plain JSON values.");
    const record = value as Record<string, unknown>;
    const keys = Object.keys(record).sort();
    return `{${keys.map((key) => `${JSON.stringify(key)}:${canonical(record[key], seen)}`).join(",")}}`;
  } finally {
    seen.delete(value);
  }
}

/** The JSON text of the arguments with object keys sorted; refuses anything that is not plain JSON. */
export function canonicalLinkArgs(value: unknown): string {
  return canonical(value, new Set());
}

/** "page://" + id, with the canonical arguments when there are any. */
export function formatPageLink(id: string, linkArgs: unknown): string {
  const base = `page://${id}`;
  return linkArgs === undefined ? base : `${base}?args=${encodeURIComponent(canonicalLinkArgs(linkArgs))}`;
}

/** Registers the definition under its id; returns the remover. */
export function registerPageLink(
  id: string,
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- see LinkOpener
  builder: WindowBuilder<any>,
  parseArgs: ((linkArgs: unknown) => unknown) | undefined,
): () => void {
  if (!PAGE_LINK_ID.test(id))
    throw new PageLinkError("invalid_url", "Page link IDs must be unique lowercase names.");
  if (openers.has(id)) throw new PageLinkError("duplicate_id", "Page link ID is already registered: " + id);
  const opener: LinkOpener = {
    builder,
    parseArgs:
      parseArgs ??
      ((linkArgs) => {
        if (linkArgs !== undefined) throw new Error("This page link takes no arguments.");
        return undefined;
      }),
  };
  openers.set(id, opener);
  return () => {
    if (openers.get(id) === opener) openers.delete(id);
  };
}

const invalidUrl = (): PageLinkError => new PageLinkError("invalid_url", "Invalid page link.");
const invalidArgs = (cause?: unknown): PageLinkError =>
  new PageLinkError("invalid_args", "Invalid page link arguments.", { cause });

/** Reads a page link into its opener and arguments; throws `PageLinkError` for anything else. */
export function parsePageLink(text: string): { opener: LinkOpener; args: unknown } {
  if (text.length > MAX_PAGE_LINK_LENGTH) throw invalidUrl();
  let url: URL;
  try {
    url = new URL(text);
  } catch (error) {
    throw new PageLinkError("invalid_url", "Invalid page link.", { cause: error });
  }
  if (url.protocol !== PROTOCOL || !PAGE_LINK_ID.test(url.host)) throw invalidUrl();
  if (url.username || url.password || url.port || text.includes("#")) throw invalidUrl();
  if (url.pathname !== "" && url.pathname !== "/") throw invalidUrl();
  const keys = [...url.searchParams.keys()];
  if (keys.some((key) => key !== "args") || keys.length > 1) throw invalidUrl();
  const opener = openers.get(url.host);
  if (!opener) throw new PageLinkError("unregistered", "This page link is not registered.");
  const raw = url.searchParams.get("args");
  let linkArgs: unknown;
  if (raw !== null) {
    try {
      linkArgs = JSON.parse(raw);
    } catch (error) {
      throw invalidArgs(error);
    }
  }
  try {
    return { opener, args: opener.parseArgs(linkArgs) };
  } catch (error) {
    throw invalidArgs(error);
  }
}

/** Opens the window a page link names through the given manager. */
export function openPageLink(text: string, manager: WindowManagerObject): WindowHandle {
  const { opener, args } = parsePageLink(text);
  return manager.open(opener.builder, args);
}
