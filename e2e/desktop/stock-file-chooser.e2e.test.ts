import { spawnSync } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { utils, write } from "@e965/xlsx";
import { api } from "../../src/tavix-api";
import { openPeerSession, startPeer, type RunningPeer } from "../peer/peerHarness";
import { SCREENS } from "../support/app-actions";
import {
  DEFAULT_SERVER_PORT,
  launchApp,
  lockServerPort,
  root,
  waitForPage,
  type RunningApp,
} from "./app-harness";
import { XSession, waitFor } from "./x-session";

// The stock-file test build's chooser answers this file (host/CMakeLists.txt).
const HOST = join(root, "build", "host", "vantrel-e2e-file-chooser");
const CHOSEN_DIR = "/tmp/vantrel-e2e-file-chooser";
const CHOSEN_PATH = join(CHOSEN_DIR, "inventario.xlsx");
const LOCATIONS = [
  "Magazzino centrale",
  "Reparto produzione",
  "Spedizioni",
  "Materie prime",
  "Quarantena",
  "Reparto confezionamento",
];
const BUILD_MS = 300_000;
const START_MS = 30_000;
const LOGIN_MS = 60_000;
const TEST_MS = 240_000;

type Point = { x: number; y: number };
const centre = `const r = element.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`;
// Page expressions (each the body of a function whose result comes back as JSON).
const FIELD = (index: number): string => `
  const element = document.querySelectorAll('section[aria-label="Accesso"] input')[${index}];
  if (!element) return null;
  ${centre}`;
const TYPED = (index: number, text: string): string =>
  `return document.querySelectorAll('section[aria-label="Accesso"] input')[${index}]?.value === ${JSON.stringify(text)} ? true : null;`;
const FOCUSED = (index: number): string =>
  `return [...document.querySelectorAll('section[aria-label="Accesso"] input')].indexOf(document.activeElement) === ${index} ? true : null;`;
const SECTION = (title: string): string => `
  const element = [...document.querySelectorAll("nav button")].find((b) =>
    b.querySelector('[class*="sidebar-button-text"]')?.textContent === ${JSON.stringify(title)});
  if (!element) return null;
  ${centre}`;
// The shown page's enabled button whose label or text is this one.
const BUTTON = (label: string): string => `
  const element = [...document.querySelectorAll('[role="main"] .page[role="region"] button')].find((b) =>
    b.offsetParent !== null && !b.disabled &&
    (b.getAttribute("aria-label") === ${JSON.stringify(label)} || b.textContent?.trim().endsWith(${JSON.stringify(label)})));
  if (!element) return null;
  ${centre}`;
// The article codes in the grid's drawn rows, once some are there.
const GRID_CODES = `
  const fields = [...document.querySelectorAll('[role="main"] input[role="combobox"][aria-label="Articolo"]')]
    .filter((field) => field.closest('tr:not([hidden])') && field.offsetParent !== null);
  const codes = fields.map((field) => field.value.split(" - ")[0]).filter((code) => code !== "");
  return codes.length > 0 ? codes : null;`;
// The name shown beside the file button.
const SHOWN_FILE = `
  const button = [...document.querySelectorAll('[role="main"] button')].find((b) => b.offsetParent !== null && b.textContent?.includes("Seleziona file Excel/CSV"));
  return button ? [...button.parentElement.children].filter((e) => e.tagName === "SPAN").map((e) => e.textContent).join("") : null;`;

// In the program as it ships (but for its file chooser), the stock count window reads the file
// that the host's chooser hands to the page.
describe("the stock count file chosen in the desktop host", () => {
  let session: XSession;
  let peer: RunningPeer;
  let unlock: (() => void) | undefined;
  let app: RunningApp | undefined;
  let codes: string[];

  beforeAll(async () => {
    const built = spawnSync(
      "cmake",
      ["--build", join(root, "build"), "--target", "vantrel-e2e-file-chooser"],
      {
        encoding: "utf8",
        timeout: BUILD_MS,
      },
    );
    if (built.status !== 0) throw new Error(`building the test host failed:\n${built.stdout}${built.stderr}`);
    unlock = await lockServerPort();
    // The program reaches the server of its build: the peer listens there (the later port option
    // wins), given the time a busy machine takes to seed it.
    peer = await startPeer({ args: ["--port", String(DEFAULT_SERVER_PORT)], startTimeoutMs: 90_000 });
    expect(peer.port).toBe(DEFAULT_SERVER_PORT);
    const client = await openPeerSession(peer.url, "magazzino", "magazzino-demo");
    codes = Array.from(await api.articoli_select.get_articoli_search(), (row) => row["1"].decode()).slice(
      0,
      3,
    );
    client.socket.close();
    rmSync(CHOSEN_DIR, { recursive: true, force: true });
    mkdirSync(CHOSEN_DIR, { recursive: true });
    const book = utils.book_new();
    const rows = codes.map((code, index) => [code, ...LOCATIONS.map((_, at) => (index + 1) * 10 + at)]);
    utils.book_append_sheet(book, utils.aoa_to_sheet([["Codice", ...LOCATIONS], ...rows]), "Inventario");
    writeFileSync(CHOSEN_PATH, write(book, { type: "buffer", bookType: "xlsx" }) as Buffer);
    session = await XSession.start();
  }, BUILD_MS + 60_000);

  afterAll(async () => {
    await app?.stop();
    await session?.stop();
    await peer?.stop();
    unlock?.();
    rmSync(CHOSEN_DIR, { recursive: true, force: true });
  });

  it(
    "opens the chooser from the window's button and fills the grid with the chosen file",
    async () => {
      const running = await launchApp(session, HOST);
      app = running;
      const window = await waitFor("the mapped main window", () => session.findWindow("Vantrel"), START_MS);
      const xdotool = (...args: string[]): Promise<string> => session.tool("xdotool", args);
      const press = async (what: string, expression: string, timeoutMs = START_MS): Promise<void> => {
        const point = await waitForPage<Point>(running, what, expression, timeoutMs);
        const [left = 0, top = 0] = await session.geometry(window);
        await xdotool("mousemove", String(Math.round(left + point.x)), String(Math.round(top + point.y)));
        await xdotool("click", "1");
      };
      const page = await running.page();
      // Each key goes once the page has taken the keys before it.
      const typed = (index: number, text: string): Promise<unknown> =>
        waitForPage(running, `the typed login field ${index}`, TYPED(index, text), START_MS);
      const focused = (index: number): Promise<unknown> =>
        waitForPage(running, `the focus in login field ${index}`, FOCUSED(index), START_MS);

      // Logged in as a user types it, once the page is revealed and the window has the keyboard.
      await waitFor(
        "the reveal",
        async () => ((await session.isShapedEmpty(window)) === false ? true : undefined),
        LOGIN_MS,
      );
      await press("the user name", FIELD(0), LOGIN_MS);
      await waitFor(
        "the keyboard focus on the window",
        async () => ((await xdotool("getwindowfocus")).trim() === window ? true : undefined),
        START_MS,
      );
      await focused(0);
      await xdotool("type", "--delay", "10", "magazzino");
      await typed(0, "magazzino");
      await xdotool("key", "Return");
      await focused(1);
      await xdotool("type", "--delay", "10", "magazzino-demo");
      await typed(1, "magazzino-demo");
      await xdotool("key", "Return");

      await press("the articles' section", SECTION("Articoli"), LOGIN_MS);
      await press("the stock count from a file", BUTTON("Rettifica giacenza da file"));
      await press("the file button", BUTTON("Seleziona file Excel/CSV"));

      const shown = await waitForPage<string[]>(running, "the grid's articles", GRID_CODES, START_MS);
      expect(shown).toEqual(codes);
      expect(await page.evaluate<string>(SHOWN_FILE)).toBe("inventario.xlsx");
      // The page's input offers the spreadsheet kinds; the test chooser answered the build's file.
      expect(running.process.stderr).toMatch(
        /preset file chooser: \[[^\]]*\] -> \/tmp\/vantrel-e2e-file-chooser\/inventario\.xlsx/,
      );
      expect(running.process.stderr).not.toContain(" multiple ");
      mkdirSync(SCREENS, { recursive: true });
      await session.tool("import", ["-window", "root", join(SCREENS, "desktop-inventario-da-file.png")]);
    },
    TEST_MS,
  );
});
