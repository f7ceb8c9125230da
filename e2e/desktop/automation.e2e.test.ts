import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
import { DEMO_PASSWORDS, SCREENS } from "../support/app-actions";
import { DEFAULT_SERVER_PORT, launchApp, lockServerPort, waitForPage, type RunningApp } from "./app-harness";
import { XSession, waitFor } from "./x-session";

const START_MS = 30_000;
const LOGIN_MS = 60_000;
const EDITOR_MS = 90_000;
const TEST_MS = 300_000;

// Page expressions (each the body of a function whose result comes back as JSON).
// Keeps what the page warns of or fails with, from here on.
const RECORD_PROBLEMS = `
  if (!window.problemsSeen) {
    const seen = (window.problemsSeen = []);
    for (const level of ["error", "warn"]) {
      const original = console[level].bind(console);
      console[level] = (...args) => { seen.push(args.map(String).join(" ")); original(...args); };
    }
    window.addEventListener("error", (event) => seen.push(String(event.message)));
    window.addEventListener("unhandledrejection", (event) => seen.push(String(event.reason)));
  }
  return true;`;
const PROBLEMS = `return window.problemsSeen;`;
// Fills the login form as an input event would, and presses "Accedi".
const LOG_IN = (user: string, password: string): string => `
  const inputs = [...document.querySelectorAll('section[aria-label="Accesso"] input')];
  const button = [...document.querySelectorAll('section[aria-label="Accesso"] button')].find((b) => b.textContent?.includes("Accedi"));
  if (inputs.length < 2 || !button) return null;
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  for (const [input, value] of [[inputs[0], ${JSON.stringify(user)}], [inputs[1], ${JSON.stringify(password)}]]) {
    set.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }
  button.click();
  return true;`;
const LOGGED_IN = `return document.querySelector('section[aria-label="Accesso"]') ? null : true;`;
const centre = `const r = element.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`;
// The centre of the first shown element of `selector` whose label or text is `label`.
const BUTTON = (selector: string, label: string): string => `
  const element = [...document.querySelectorAll(${JSON.stringify(selector)})].find((b) => b.offsetParent !== null && !b.disabled &&
    (b.getAttribute("aria-label") === ${JSON.stringify(label)} || b.textContent?.trim().endsWith(${JSON.stringify(label)})));
  if (!element) return null;
  ${centre}`;
const ACCOUNT = `
  const element = document.querySelector("nav [class*='sidebarFooter'] button");
  if (!element) return null;
  ${centre}`;
// In the plants' list, the button that opens a plant.
const OPEN_PLANT = (name: string): string => `
  const row = [...document.querySelectorAll('[role="main"] tbody tr[aria-rowindex]')].find((r) =>
    [...r.querySelectorAll("td")].some((cell) => cell.textContent?.trim() === ${JSON.stringify(name)}));
  const element = row?.querySelector('button[aria-label="Apri impianto"]');
  if (!element) return null;
  ${centre}`;
const SQUIGGLES = `
  const count = document.querySelectorAll(".monaco-editor .squiggly-error").length;
  return count > 0 ? count : null;`;
// The editor's scripts as the page loaded them: where each came from.
const EDITOR_FILES = `return performance.getEntriesByType("resource").map((e) => e.name).filter((name) => /worker|ScriptEditor/.test(name));`;
const BADGES = `
  const texts = [...document.querySelectorAll('[role="main"] [data-testid="agent-status"]')].map((e) => e.textContent);
  return texts.includes("Collegato") && texts.includes("Scollegato") ? texts : null;`;

// The program as it ships, against the peer of its build: a plant's script editor with its language
// workers started from the application's own scheme, and the remote agents' window.
describe("plant automation in the desktop host", () => {
  let session: XSession;
  let peer: RunningPeer;
  let unlock: (() => void) | undefined;
  let app: RunningApp | undefined;

  beforeAll(async () => {
    unlock = await lockServerPort();
    peer = await startPeer({ args: ["--port", String(DEFAULT_SERVER_PORT)], startTimeoutMs: 90_000 });
    expect(peer.port).toBe(DEFAULT_SERVER_PORT);
    session = await XSession.start();
  }, 180_000);

  afterAll(async () => {
    await app?.stop();
    await session?.stop();
    await peer?.stop();
    unlock?.();
  });

  const screenshot = async (name: string): Promise<void> => {
    mkdirSync(SCREENS, { recursive: true });
    await session.tool("import", ["-window", "root", join(SCREENS, `${name}.png`)]);
  };

  it(
    "type-checks a plant's script in the editor's own worker, and lists the remote agents",
    async () => {
      const running = await launchApp(session);
      app = running;
      const window = await waitFor("the mapped main window", () => session.findWindow("Vantrel"), START_MS);
      const page = await running.page();
      const step = (what: string, expression: string, timeoutMs = START_MS): Promise<unknown> =>
        waitForPage(running, what, expression, timeoutMs);
      // Pressed with the pointer, as a user does.
      const press = async (what: string, expression: string): Promise<void> => {
        const point = await waitForPage<{ x: number; y: number }>(running, what, expression, START_MS);
        const [left = 0, top = 0] = await session.geometry(window);
        const at = [String(Math.round(left + point.x)), String(Math.round(top + point.y))];
        await session.tool("xdotool", ["mousemove", ...at, "click", "1"]);
      };

      await step("the login form", LOG_IN("admin", DEMO_PASSWORDS.admin), LOGIN_MS);
      await step("the logged-in frame", LOGGED_IN, LOGIN_MS);
      await page.evaluate(RECORD_PROBLEMS);
      await press("the machines' section", BUTTON("nav button", "Connessione macchinari"));
      await press("the plant Linea 2", OPEN_PLANT("Linea 2"));
      await press("its automation", BUTTON('[role="main"] button', "Automazione"));

      // "pompa" is declared nowhere: only the TypeScript worker marks it.
      await step("the type error's marker", SQUIGGLES, EDITOR_MS);
      const files = await page.evaluate<string[]>(EDITOR_FILES);
      expect(files.filter((name) => /ts\.worker/.test(name)).length).toBeGreaterThan(0);
      for (const name of files) expect(name).toMatch(/^vantrel:\/\/localhost\//);
      expect((await page.evaluate<string[]>(PROBLEMS)).filter((text) => /worker/i.test(text))).toEqual([]);
      await screenshot("desktop-script-editor");

      await press("the account menu", ACCOUNT);
      await press("the remote agents", BUTTON('[role="menuitem"]', "Remote agents"));
      await step("the agents' badges", BADGES, START_MS);
      await screenshot("desktop-remote-agents");
      expect(await page.evaluate<string[]>(PROBLEMS)).toEqual([]);
    },
    TEST_MS,
  );
});
