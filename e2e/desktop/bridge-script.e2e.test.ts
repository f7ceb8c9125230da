// @vitest-environment jsdom
// The host's injected start-up script, run against a fake message handler: the presence flag,
// invoke and its wire, drag regions, the opener's link clicks, the replaced alert and confirm, and
// the file service's cookie handed to the host.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const scriptPath = join(
  dirname(fileURLToPath(import.meta.url)),
  "..",
  "..",
  "host",
  "src",
  "shell",
  "bridge_script.js",
);
const KEY = "0123456789abcdef";

interface Posted {
  key: string;
  command: string;
  args: Record<string, unknown>;
}

interface Shell {
  metadata: { currentWindow: { label: string } };
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  registerCallback(callback: (event: unknown) => void, once?: boolean): number;
  deliver(key: string, id: number, event: unknown): void;
}

const posted: Posted[] = [];
// Whether the script had cancelled the last click's navigation (jsdom cannot navigate).
let scriptCancelled = false;
let answer: (message: Posted) => unknown = () => ({ ok: true, value: null });

const shell = (): Shell => (window as unknown as { __VANTREL_SHELL__: Shell }).__VANTREL_SHELL__;
const flush = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

beforeAll(() => {
  const source = readFileSync(scriptPath, "utf8")
    .replace("__KEY__", JSON.stringify(KEY))
    .replace("__LABEL__", JSON.stringify("main"))
    .replace("__HANDLER__", "vantrel");
  const handler = {
    postMessage: (text: string) => {
      const message = JSON.parse(text) as Posted;
      posted.push(message);
      return Promise.resolve(JSON.stringify(answer(message)));
    },
  };
  Object.assign(window, { webkit: { messageHandlers: { vantrel: handler } } });
  new Function(source)();
  window.addEventListener("click", (event) => {
    scriptCancelled = event.defaultPrevented;
    event.preventDefault();
  });
});

beforeEach(() => {
  posted.length = 0;
  answer = () => ({ ok: true, value: null });
  document.body.innerHTML = "";
});

describe("presence and invoke", () => {
  it("defines the presence flag and the window metadata", () => {
    expect((window as unknown as { __VANTREL_DESKTOP__: unknown }).__VANTREL_DESKTOP__).toBe(true);
    expect(shell().metadata.currentWindow.label).toBe("main");
    expect(Object.isFrozen(shell())).toBe(true);
  });

  it("posts the key, the command and the arguments, and resolves with the value", async () => {
    answer = () => ({ ok: true, value: { width: 10, height: 20 } });
    await expect(shell().invoke("window:inner_size", { label: "main" })).resolves.toEqual({
      width: 10,
      height: 20,
    });
    expect(posted).toEqual([{ key: KEY, command: "window:inner_size", args: { label: "main" } }]);
  });

  it("rejects with the error text", async () => {
    answer = (m) => ({ ok: false, error: `Command ${m.command} not found` });
    await expect(shell().invoke("nothing")).rejects.toBe("Command nothing not found");
  });

  it("sends bytes as Base64 text", async () => {
    await shell().invoke("file:write", { rid: 1, data: new Uint8Array([0, 255, 16, 32]) });
    await shell().invoke("file:write", { rid: 1, data: new Uint8Array([102, 111]).buffer });
    expect(posted.map((m) => m.args.data)).toEqual(["AP8QIA==", "Zm8="]);
  });

  it("keeps the key from a page that replaces JSON.stringify afterwards", async () => {
    const original = JSON.stringify;
    const seen: unknown[] = [];
    JSON.stringify = ((value: unknown) => {
      seen.push(value);
      return original(value);
    }) as typeof JSON.stringify;
    try {
      await shell().invoke("app:version");
    } finally {
      JSON.stringify = original;
    }
    expect(original(seen)).not.toContain(KEY);
  });

  it("delivers events only with the run's key", () => {
    const events: unknown[] = [];
    const id = shell().registerCallback((event) => events.push(event));
    shell().deliver("wrong", id, { event: "window-resized" });
    shell().deliver(KEY, id, { event: "window-resized", id: 1, payload: { width: 1, height: 2 } });
    expect(events).toEqual([{ event: "window-resized", id: 1, payload: { width: 1, height: 2 } }]);
  });
});

describe("drag regions", () => {
  const press = (target: Element, init: MouseEventInit = {}): boolean =>
    target.dispatchEvent(
      new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, detail: 1, ...init }),
    );
  const move = (target: Element, dx: number, buttons = 1): void => {
    target.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, screenX: dx, buttons }));
  };

  it.each([
    ['<header data-drag-region="deep"><span id="t"></span></header>', "window:start_dragging"],
    ['<header data-drag-region="deep"><div id="t" tabindex="-1"></div></header>', "window:start_dragging"],
    ['<div id="t" data-drag-region></div>', "window:start_dragging"],
    ['<div id="t" data-drag-region="true"></div>', "window:start_dragging"],
    [
      '<header data-drag-region="deep"><button id="t" data-drag-region="true"></button></header>',
      "window:start_dragging",
    ],
    [
      '<header data-drag-region="deep"><div data-drag-region="true"><b id="t"></b></div></header>',
      "window:start_dragging",
    ],
    ['<div data-drag-region="true"><span id="t"></span></div>', undefined],
    ['<header data-drag-region="deep"><button id="t"></button></header>', undefined],
    ['<header data-drag-region="deep"><button><span id="t"></span></button></header>', undefined],
    ['<header data-drag-region="deep"><a href="#" id="t">x</a></header>', undefined],
    ['<header data-drag-region="deep"><div id="t" tabindex="0"></div></header>', undefined],
    ['<header data-drag-region="deep"><div id="t" role="tab"></div></header>', undefined],
    ['<header data-drag-region="deep"><div id="t" contenteditable="true"></div></header>', undefined],
    [
      '<header data-drag-region="deep"><div data-drag-region="false"><i id="t"></i></div></header>',
      undefined,
    ],
    ['<div><span id="t"></span></div>', undefined],
  ])("%s -> %s", async (html, command) => {
    document.body.innerHTML = html;
    const target = document.getElementById("t") as Element;
    const notPrevented = press(target);
    move(target, 5);
    await flush();
    expect(posted.map((m) => m.command)).toEqual(command === undefined ? [] : [command]);
    expect(notPrevented).toBe(command === undefined);
  });

  // The window manager takes the pointer once asked to move the window, so asking on the press would
  // swallow the second press of a double press.
  it.each([
    ["a press alone", [] as number[], []],
    ["a move below the threshold", [2], []],
    ["a move with the button held", [2, 4], ["window:start_dragging"]],
    ["only once per press", [4, 8, 12], ["window:start_dragging"]],
  ])("drags after %s accordingly", async (_name, moves, expected) => {
    document.body.innerHTML = '<header data-drag-region="deep"><span id="t"></span></header>';
    const target = document.getElementById("t") as Element;
    press(target);
    for (const dx of moves) move(target, dx);
    await flush();
    expect(posted.map((m) => m.command)).toEqual(expected);
  });

  it("does not drag once the button is up", async () => {
    document.body.innerHTML = '<header data-drag-region="deep"><span id="t"></span></header>';
    const target = document.getElementById("t") as Element;
    press(target);
    target.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
    move(target, 10);
    press(target);
    move(target, 10, 0);
    move(target, 20);
    await flush();
    expect(posted).toEqual([]);
  });

  it("toggles maximize on a double press and ignores other buttons", async () => {
    document.body.innerHTML = '<header data-drag-region="deep"><span id="t"></span></header>';
    const target = document.getElementById("t") as Element;
    press(target, { detail: 2 });
    press(target, { button: 2 });
    await flush();
    expect(posted).toEqual([
      { key: KEY, command: "window:internal_toggle_maximize", args: { label: "main" } },
    ]);
  });
});

describe("external links", () => {
  const click = (html: string, init: MouseEventInit = {}, prevent = false): void => {
    document.body.innerHTML = html;
    const anchor = document.querySelector("a") as HTMLAnchorElement;
    if (prevent) anchor.addEventListener("click", (event) => event.preventDefault());
    anchor.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init }));
  };

  it.each([
    ['<a href="https://example.com/x" target="_blank">x</a>', {}, "https://example.com/x"],
    ['<a href="http://example.com/" target="_blank">x</a>', {}, "http://example.com/"],
    ['<a href="mailto:a@example.com" target="_blank">x</a>', {}, "mailto:a@example.com"],
    ['<a href="tel:+390001" target="_blank">x</a>', {}, "tel:+390001"],
    ['<a href="https://example.com/y">x</a>', { ctrlKey: true }, "https://example.com/y"],
    ['<a href="https://example.com/z">x</a>', { shiftKey: true }, "https://example.com/z"],
  ])("%s %o opens %s with the system's handler", async (html, init, url) => {
    click(html, init);
    expect(scriptCancelled).toBe(true);
    await flush();
    expect(posted).toEqual([{ key: KEY, command: "opener:open_url", args: { url } }]);
  });

  it.each([
    ['<a href="https://example.com/">x</a>', {}],
    ['<a href="file:///etc/passwd" target="_blank">x</a>', {}],
    ['<a href="https://example.com/" target="_blank">x</a>', { metaKey: true }],
    ['<a href="https://example.com/" target="_blank">x</a>', { altKey: true }],
    ['<a href="https://example.com/" target="_blank">x</a>', { button: 1 }],
  ])("%s %o is left alone", async (html, init) => {
    click(html, init);
    expect(scriptCancelled).toBe(false);
    await flush();
    expect(posted).toEqual([]);
  });

  it("leaves a click that the page already prevented", async () => {
    click('<a href="https://example.com/" target="_blank">x</a>', {}, true);
    await flush();
    expect(posted).toEqual([]);
  });
});

describe("alert and confirm", () => {
  it("alert goes to the dialog plug-in, whose refusal only rejects", async () => {
    answer = (m) => ({ ok: false, error: `${m.command} not allowed by the grants of window "main"` });
    expect(window.alert("hello")).toBeUndefined();
    await flush();
    expect(posted.map((m) => [m.command, m.args.message])).toEqual([["dialog:message", "hello"]]);
  });

  it("confirm answers no at once and says that no dialog can ask", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      // Whatever the host would answer, `if (confirm(…))` must not go ahead.
      answer = () => ({ ok: true, value: true });
      expect(window.confirm("sure?")).toBe(false);
      await flush();
      expect(posted).toEqual([]);
      expect(String(logged.mock.calls[0]?.[0])).toContain("confirmation dialog is not available");
    } finally {
      logged.mockRestore();
    }
  });
});

describe("the file service's cookie", () => {
  const TOKEN = "3:1900000000:9f8e7d";

  it.each([
    [`AUTH=${TOKEN}; expires=Sun, 17 Mar 2030 17:46:40 GMT; path=/; samesite=lax`, true],
    [` AUTH = ${TOKEN}`, true],
    ["theme=dark; path=/", false],
    ["XAUTH=1", false],
  ])("hands %j to the host: %s", async (text, handed) => {
    document.cookie = text;
    await flush();
    expect(posted).toEqual(
      handed ? [{ key: KEY, command: "keep_file_service_cookie", args: { cookie: text } }] : [],
    );
  });

  it("still writes and reads the document's own cookies", () => {
    document.cookie = "probe=1; path=/";
    expect(document.cookie).toContain("probe=1");
    document.cookie = "probe=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/";
  });

  it("logs a refusal without the cookie", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      answer = () => ({ ok: false, error: "this host forwards no file service" });
      document.cookie = `AUTH=${TOKEN}; path=/`;
      await flush();
      await flush();
      expect(logged).toHaveBeenCalledTimes(1);
      expect(JSON.stringify(logged.mock.calls)).not.toContain(TOKEN);
    } finally {
      logged.mockRestore();
    }
  });
});
