import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { utils, write } from "@e965/xlsx";
import { api } from "../../src/tavix-api";
import { openPeerSession } from "../peer/peerHarness";
import { steadyScreenshot, waitForPage } from "./app-harness";
import { CENTRE, CHOOSER_SETUP_MS, ChooserRun } from "./app-login";
import { parseColour, pixelsNear } from "./screen-pixels";
import { waitFor } from "./x-session";

// The stock-file test build's chooser answers this file (host/CMakeLists.txt).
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
const START_MS = 30_000;
const LOGIN_MS = 60_000;
const TEST_MS = 240_000;

// Page expressions (each the body of a function whose result comes back as JSON).
const SECTION = (title: string): string => `
  const element = [...document.querySelectorAll("nav button")].find((b) =>
    b.querySelector('[class*="sidebar-button-text"]')?.textContent === ${JSON.stringify(title)});
  if (!element) return null;
  ${CENTRE}`;
// The shown page's enabled button whose label or text is this one.
const BUTTON = (label: string): string => `
  const element = [...document.querySelectorAll('[role="main"] .page[role="region"] button')].find((b) =>
    b.offsetParent !== null && !b.disabled &&
    (b.getAttribute("aria-label") === ${JSON.stringify(label)} || b.textContent?.trim().endsWith(${JSON.stringify(label)})));
  if (!element) return null;
  ${CENTRE}`;
// The article codes in the grid's drawn rows, once some are there.
const GRID_CODES = `
  const fields = [...document.querySelectorAll('[role="main"] input[role="combobox"][aria-label="Articolo"]')]
    .filter((field) => field.closest('tr:not([hidden])') && field.offsetParent !== null);
  const codes = fields.map((field) => field.value.split(" - ")[0]).filter((code) => code !== "");
  return codes.length > 0 ? codes : null;`;
type FieldBox = { x: number; y: number; width: number; height: number; colour: string };
// The box and text colour of the article field of the grid's line `line`, once it shows an article.
const LAST_FIELD = (line: number): string => `
  const field = document.querySelector('[role="main"] tr[aria-rowindex="${line + 2}"]:not([hidden]) input[role="combobox"][aria-label="Articolo"]');
  if (!field || field.value === "") return null;
  const r = field.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height, colour: getComputedStyle(field).color };`;
// The text of a drawn code covers at least this many pixels of its field in the text colour.
const DRAWN_TEXT_PIXELS = 40;
// The name shown beside the file button.
const SHOWN_FILE = `
  const button = [...document.querySelectorAll('[role="main"] button')].find((b) => b.offsetParent !== null && b.textContent?.includes("Seleziona file Excel/CSV"));
  return button ? [...button.parentElement.children].filter((e) => e.tagName === "SPAN").map((e) => e.textContent).join("") : null;`;

// In the program as it ships (but for its file chooser), the stock count window reads the file
// that the host's chooser hands to the page.
describe("the stock count file chosen in the desktop host", () => {
  let run: ChooserRun | undefined;
  let codes: string[];

  beforeAll(async () => {
    run = await ChooserRun.start("vantrel-e2e-file-chooser", CHOSEN_DIR);
    const client = await openPeerSession(run.peer.url, "magazzino", "magazzino-demo");
    codes = Array.from(await api.articoli_select.get_articoli_search(), (row) => row["1"].decode()).slice(
      0,
      3,
    );
    client.socket.close();
    const book = utils.book_new();
    const rows = codes.map((code, index) => [code, ...LOCATIONS.map((_, at) => (index + 1) * 10 + at)]);
    utils.book_append_sheet(book, utils.aoa_to_sheet([["Codice", ...LOCATIONS], ...rows]), "Inventario");
    writeFileSync(CHOSEN_PATH, write(book, { type: "buffer", bookType: "xlsx" }) as Buffer);
  }, CHOOSER_SETUP_MS);

  afterAll(async () => {
    await run?.stop();
  });

  it(
    "opens the chooser from the window's button and fills the grid with the chosen file",
    async () => {
      const { running, user } = await (run as ChooserRun).launch(START_MS);
      const page = await running.page();
      await user.logIn("magazzino", "magazzino-demo", LOGIN_MS);

      await user.press("the articles' section", SECTION("Articoli"), LOGIN_MS);
      await user.press("the stock count from a file", BUTTON("Rettifica giacenza da file"));
      await user.press("the file button", BUTTON("Seleziona file Excel/CSV"));

      const shown = await waitForPage<string[]>(running, "the grid's articles", GRID_CODES, START_MS);
      expect(shown).toEqual(codes);
      expect(await page.evaluate<string>(SHOWN_FILE)).toBe("inventario.xlsx");
      // The page's input offers the spreadsheet kinds; the test chooser answered the build's file.
      expect(running.process.stderr).toMatch(
        /preset file chooser: \[[^\]]*\] -> \/tmp\/vantrel-e2e-file-chooser\/inventario\.xlsx/,
      );
      expect(running.process.stderr).not.toContain(" multiple ");
      // The web view draws seconds after the page has its rows on a busy machine: the shot waits until
      // the screen shows the last line's code.
      const field = await waitForPage<FieldBox>(
        running,
        "the last line's field",
        LAST_FIELD(codes.length - 1),
        START_MS,
      );
      const session = (run as ChooserRun).session;
      const window = await waitFor("the main window", () => session.findWindow("Vantrel"), START_MS);
      const [left = 0, top = 0] = await session.geometry(window);
      const onScreen = { x: left + field.x, y: top + field.y, width: field.width, height: field.height };
      await waitFor(
        "the drawn grid",
        async () => {
          const shown = await steadyScreenshot(session, START_MS);
          return pixelsNear(shown, onScreen, parseColour(field.colour), 40) > DRAWN_TEXT_PIXELS
            ? true
            : undefined;
        },
        START_MS,
      );
      await (run as ChooserRun).shoot("desktop-inventario-da-file");
    },
    TEST_MS,
  );
});
