import { createRoot } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { defineWindow } from "../defineWindow";
import { openPageLink } from "../page-links";
import { PageLinkError } from "../PageLinkError";
import type { WindowBuilder, WindowHandle, WindowManagerObject } from "../window-types";

const cleanups: (() => void)[] = [];
afterEach(() => {
  for (const cleanup of cleanups.splice(0)) cleanup();
});

function linked<TArgs>(id: string, parseLinkArgs?: (linkArgs: unknown) => TArgs): WindowBuilder<TArgs> {
  const builder = defineWindow<TArgs>("Linked", () => null, { pageLinkId: id, parseLinkArgs });
  cleanups.push(builder.disposePageLink);
  return builder;
}

function pageLinkError(run: () => unknown): PageLinkError {
  try {
    run();
  } catch (error) {
    if (error instanceof PageLinkError) return error;
    throw error;
  }
  throw new Error("no PageLinkError was thrown");
}

const fakeManager = (): WindowManagerObject & { opened: unknown[] } => {
  const opened: unknown[] = [];
  return {
    opened,
    open: (builder, args) => {
      opened.push([builder, args]);
      return {} as WindowHandle;
    },
    show: () => {},
    close: () => {},
    owner: null,
  };
};

describe("page links", () => {
  it("writes canonical links with sorted keys", () => {
    const builder = linked<{ b: number; a: (string | null)[] }>("orders.detail");
    expect(builder.href({ b: 1, a: ["x y", null] })).toBe(
      "page://orders.detail?args=" + encodeURIComponent('{"a":["x y",null],"b":1}'),
    );
    expect(builder.href()).toBe("page://orders.detail");
    expect(builder.pageKey?.(undefined)).toBe("page://orders.detail");
  });

  it("opens the window a link names with parsed arguments", () => {
    const parse = vi.fn((linkArgs: unknown) => ({ id: (linkArgs as { id: number }).id }));
    const builder = linked("orders", parse);
    const manager = fakeManager();
    openPageLink(builder.href({ id: 7 }), manager);
    expect(manager.opened).toEqual([[builder, { id: 7 }]]);
  });

  it.each<[string, unknown, string]>([
    ["undefined inside", { a: undefined }, "Page link arguments must be JSON values."],
    ["infinite number", [Infinity], "Page link arguments must be JSON values."],
    ["bigint", 1n, "Page link arguments must be JSON values."],
    ["date", new Date(0), "Page link arguments must be plain JSON values."],
    ["map", new Map(), "Page link arguments must be plain JSON values."],
  ])("refuses arguments that are not plain JSON: %s", (_name, args, message) => {
    const builder = linked<unknown>("refuses");
    const error = pageLinkError(() => builder.href(args));
    expect([error.code, error.message]).toEqual(["invalid_args", message]);
  });

  it("refuses cyclic arguments", () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(pageLinkError(() => linked<unknown>("cycle").href(cyclic)).code).toBe("invalid_args");
  });

  it.each<[string, string, string]>([
    ["not a URL", "orders", "Invalid page link."],
    ["other protocol", "https://orders", "Invalid page link."],
    ["upper-case host", "page://Orders", "Invalid page link."],
    ["user", "page://u@orders", "Invalid page link."],
    ["port", "page://orders:80", "Invalid page link."],
    ["fragment", "page://orders#top", "Invalid page link."],
    ["path", "page://orders/list", "Invalid page link."],
    ["other query key", "page://orders?x=1", "Invalid page link."],
    ["two args", "page://orders?args=1&args=2", "Invalid page link."],
    ["too long", "page://orders?args=" + "1".repeat(16400), "Invalid page link."],
    ["unregistered id", "page://nobody", "This page link is not registered."],
    ["arguments not JSON", "page://orders?args=%7Bnope", "Invalid page link arguments."],
    ["arguments for a window that takes none", "page://plain?args=1", "Invalid page link arguments."],
  ])("refuses a link: %s", (_name, link, message) => {
    linked("orders", (linkArgs) => linkArgs);
    linked("plain");
    expect(pageLinkError(() => openPageLink(link, fakeManager())).message).toBe(message);
  });

  it("accepts a trailing slash and a window without arguments", () => {
    const builder = linked("plain");
    const manager = fakeManager();
    openPageLink("page://plain/", manager);
    expect(manager.opened).toEqual([[builder, undefined]]);
  });

  it("turns a failing argument parser into invalid_args", () => {
    linked("strict", () => {
      throw new Error("bad");
    });
    expect(pageLinkError(() => openPageLink("page://strict?args=1", fakeManager())).code).toBe(
      "invalid_args",
    );
  });

  it("checks ids: pattern, uniqueness, and release with the owner", () => {
    expect(pageLinkError(() => defineWindow("X", () => null, { pageLinkId: "Bad" })).message).toBe(
      "Page link IDs must be unique lowercase names.",
    );
    createRoot((dispose) => {
      defineWindow("X", () => null, { pageLinkId: "owned" });
      const duplicate = pageLinkError(() => defineWindow("Y", () => null, { pageLinkId: "owned" }));
      expect([duplicate.code, duplicate.message]).toEqual([
        "duplicate_id",
        "Page link ID is already registered: owned",
      ]);
      dispose();
    });
    expect(linked("owned").pageLinkId).toBe("owned");
  });

  it("refuses href without an id", () => {
    const error = pageLinkError(() => defineWindow("X", () => null).href());
    expect([error.name, error.code, error.message]).toEqual([
      "PageLinkError",
      "unregistered",
      "This window has no page link ID.",
    ]);
  });
});
