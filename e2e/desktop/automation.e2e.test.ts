import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { DEMO_PASSWORDS, SCREENS } from "../support/app-actions";
import { desktopPeerOfSuite, steadyScreenshot, waitForPage } from "./app-harness";
import { waitFor } from "./x-session";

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
const centre = `const r = element.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`;
const SECTION = (title: string): string => `
  const element = [...document.querySelectorAll("nav button")].find((b) =>
    b.querySelector('[class*="sidebar-button-text"]')?.textContent === ${JSON.stringify(title)});
  if (!element) return null;
  ${centre}`;
// The shown window whose title starts with this one.
const WINDOW = (title: string): string =>
  `[...document.querySelectorAll('[role="main"] > .page[role="region"]')].find((w) => w.offsetParent !== null && (w.getAttribute("aria-label") ?? "").startsWith(${JSON.stringify(title)}))`;
// In the plants' list, the button that opens a plant.
const OPEN_PLANT = (name: string): string => `
  const window = ${WINDOW("Connessione macchinari")};
  const row = [...(window?.querySelectorAll("tbody tr[aria-rowindex]") ?? [])].find((r) =>
    [...r.querySelectorAll("td")].some((cell) => cell.textContent.trim() === ${JSON.stringify(name)}));
  const element = row?.querySelector('button[aria-label="Apri impianto"]');
  if (!element || element.disabled) return null;
  ${centre}`;
const WINDOW_BUTTON = (title: string, label: string): string => `
  const window = ${WINDOW(title)};
  const element = [...(window?.querySelectorAll("button") ?? [])].find((b) => !b.disabled &&
    (b.getAttribute("aria-label") === ${JSON.stringify(label)} || b.textContent.trim().endsWith(${JSON.stringify(label)})));
  if (!element) return null;
  ${centre}`;
const ACCOUNT = `
  const element = document.querySelector("nav [class*='sidebarFooter'] button");
  if (!element) return null;
  ${centre}`;
const MENU_ITEM = (label: string): string => `
  const element = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim().endsWith(${JSON.stringify(label)}));
  if (!element) return null;
  ${centre}`;
const SQUIGGLES = `
  const count = document.querySelectorAll(".monaco-editor .squiggly-error").length;
  return count > 0 ? count : null;`;
const BADGES = `
  const texts = [...document.querySelectorAll('[role="main"] [data-testid="agent-status"]')].map((e) => e.textContent);
  return texts.includes("Collegato") && texts.includes("Scollegato") ? texts : null;`;

// The program as it ships, against the peer of its build: a plant's script editor with its language
// workers started from the application's own scheme, and the remote agents' window.
describe("plant automation in the desktop host", () => {
  const desktop = desktopPeerOfSuite();

  // The web view draws seconds after the page has changed on a busy machine: each shot waits for a
  // still screen other than the one before.
  let lastShot: Buffer | undefined;
  const screenshot = async (name: string): Promise<void> => {
    lastShot = await waitFor(
      `the drawn ${name}`,
      async () => {
        const shown = await steadyScreenshot(desktop().session, START_MS);
        return lastShot?.equals(shown) ? undefined : shown;
      },
      START_MS,
    );
    mkdirSync(SCREENS, { recursive: true });
    await desktop().session.tool("import", ["-window", "root", join(SCREENS, `${name}.png`)]);
  };

  it(
    "type-checks a plant's script in the editor's own worker, and lists the remote agents",
    async () => {
      const { running, page, press, logIn } = await desktop().open(START_MS);

      await logIn("admin", DEMO_PASSWORDS.admin, LOGIN_MS);
      await page.evaluate(RECORD_PROBLEMS);
      await page.recordRequests();
      await press("the machines' section", SECTION("Connessione macchinari"), LOGIN_MS);
      await press("the plant Linea 2", OPEN_PLANT("Linea 2"), LOGIN_MS);
      await press("its automation", WINDOW_BUTTON("Macchine impianto", "Automazione"));

      // "pompa" is declared nowhere: only the TypeScript worker marks it.
      await waitForPage(running, "the type error's marker", SQUIGGLES, EDITOR_MS);
      // The editor's files, its TypeScript worker among them, came from the embedded table.
      const editorFiles = page.requests.filter((url) => /worker|ScriptEditor|tsMode|typescript/.test(url));
      expect(editorFiles.filter((url) => /\/ts\.worker-[^/]+\.js$/.test(url))).toHaveLength(1);
      expect(editorFiles.filter((url) => /\/ScriptEditor-[^/]+\.js$/.test(url))).toHaveLength(1);
      for (const url of editorFiles) expect(url).toMatch(/^vantrel:\/\/localhost\/assets\//);
      expect((await page.evaluate<string[]>(PROBLEMS)).filter((text) => /worker/i.test(text))).toEqual([]);
      await screenshot("desktop-script-editor");

      await press("the account menu", ACCOUNT);
      await press("the remote agents", MENU_ITEM("Remote agents"));
      await waitForPage(running, "the agents' badges", BADGES, START_MS);
      await screenshot("desktop-remote-agents");
      expect(await page.evaluate<string[]>(PROBLEMS)).toEqual([]);
    },
    TEST_MS,
  );
});
