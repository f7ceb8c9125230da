import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SCREENS } from "../support/app-actions";
import { desktopPeerOfSuite, steadyScreenshot, waitForPage } from "./app-harness";
import { pixelsNear, type Rgb } from "./screen-pixels";
import { waitFor } from "./x-session";

const START_MS = 30_000;
const LOGIN_MS = 60_000;
const TEST_MS = 240_000;
// The share of a drawn popup's or window's box that its white surface covers, at least (about half
// for either; the list they cover has a white filter bar, under a fifth of the box).
const DRAWN_SHARE = 0.35;
const WHITE: Rgb = [255, 255, 255];
type Box = { x: number; y: number; width: number; height: number };

const centre = `const r = element.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`;
// The shown window whose title starts with this one.
const WINDOW = (title: string): string =>
  `[...document.querySelectorAll('[role="main"] > .page[role="region"]')].find((w) => w.offsetParent !== null && (w.getAttribute("aria-label") ?? "").startsWith(${JSON.stringify(title)}))`;
const SECTION = (title: string): string => `
  const element = [...document.querySelectorAll("nav button")].find((b) =>
    b.querySelector('[class*="sidebar-button-text"]')?.textContent === ${JSON.stringify(title)});
  if (!element) return null;
  ${centre}`;
// The first drawn row's button of a loaded list in the window, or of the first row whose type is one of `types`.
const ROW_BUTTON = (title: string, label: string, types: string[] = []): string => `
  const window = ${WINDOW(title)};
  const table = window?.querySelector("table:not([data-virtual-loading])");
  if (!table) return null;
  const types = ${JSON.stringify(types)};
  const row = [...table.querySelectorAll("tbody tr[aria-rowindex]")].find((r) =>
    types.length === 0 || [...r.querySelectorAll("td")].some((cell) => types.includes(cell.textContent.trim())));
  const element = row?.querySelector('button[aria-label=${JSON.stringify(label)}]');
  if (!element || element.disabled) return null;
  ${centre}`;
const COST_DIALOG = `[...document.querySelectorAll('[role="dialog"]')].find((d) => d.textContent.includes("Calcolo costi"))`;
const COST_TREE = `
  const dialog = ${COST_DIALOG};
  const tree = dialog?.querySelector('[role="tree"][aria-label="Calcolo dei costi"]');
  return tree && tree.textContent.includes("Materiali base") && !tree.textContent.includes("Caricamento costi") ? dialog.offsetHeight : null;`;
const NO_COST_TREE = `return [...document.querySelectorAll('[role="dialog"]')].some((d) => d.textContent.includes("Calcolo costi")) ? null : true;`;
// The heading of the shown details, once they have loaded.
const DETAILS_SHOWN = `
  const window = ${WINDOW("Dettagli movimento")};
  return window?.textContent.includes("Saldo articolo:") ? window.querySelector("h1")?.textContent.trim() ?? null : null;`;
const DETAILS_BUTTON = (label: string): string => `
  const window = ${WINDOW("Dettagli movimento")};
  const element = [...(window?.querySelectorAll("button") ?? [])].find((b) => b.textContent.trim().endsWith(${JSON.stringify(label)}) && !b.disabled);
  if (!element) return null;
  ${centre}`;
const BOX = (element: string): string => `
  const r = ${element}?.getBoundingClientRect();
  return r ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;`;

// In the program as it ships, "Calcolo costi" and "Dettagli movimento" load their code from the
// embedded files on first use, once.
describe("the cost tree and the operation details in the desktop host", () => {
  const desktop = desktopPeerOfSuite();

  it(
    "opens the cost tree of a movement and the details of another, each module fetched once",
    async () => {
      const { running, window, page, press, logIn } = await desktop().open(START_MS);
      const session = desktop().session;
      // The page's requests of the files whose names start with `name`.
      const fetched = (name: string): string[] =>
        page.requests.filter((url) => (new URL(url).pathname.split("/").pop() ?? "").startsWith(name));
      // The screen once the web view has drawn the white surface of the popup or window that the page
      // shows (the box of `element`): on a busy machine it draws seconds after the page has it.
      const shoot = async (name: string, element: string): Promise<void> => {
        const box = await waitForPage<Box>(running, `the box of ${name}`, BOX(element), START_MS);
        const [left = 0, top = 0] = await session.geometry(window);
        const onScreen = { ...box, x: left + box.x, y: top + box.y };
        await waitFor(
          `the drawn ${name}`,
          async () => {
            const shown = await steadyScreenshot(session, START_MS);
            const white = pixelsNear(shown, onScreen, WHITE, 3);
            return white > box.width * box.height * DRAWN_SHARE ? true : undefined;
          },
          START_MS,
        );
        mkdirSync(SCREENS, { recursive: true });
        await session.tool("import", ["-window", "root", join(SCREENS, `${name}.png`)]);
      };

      await logIn("magazzino", "magazzino-demo", LOGIN_MS);
      await page.recordRequests();
      await press("the articles' section", SECTION("Articoli"), LOGIN_MS);
      await press(
        "the first article's movements",
        ROW_BUTTON("Articoli", "Movimenti di magazzino"),
        LOGIN_MS,
      );
      expect(fetched("InventoryCostTree")).toEqual([]);

      await press("the first movement's cost tree", ROW_BUTTON("Movimenti di magazzino", "Calcolo costi"));
      const height = await waitForPage<number>(running, "the loaded cost tree", COST_TREE, START_MS);
      expect(height).toBeGreaterThan(300);
      await shoot("desktop-calcolo-costi", COST_DIALOG);
      await session.tool("xdotool", ["key", "Escape"]);
      await waitForPage(running, "the closed cost tree", NO_COST_TREE, START_MS);

      // An adjustment or a transfer opens its details, whatever the user's other windows.
      await press(
        "an adjustment's details",
        ROW_BUTTON("Movimenti di magazzino", "Dettagli operazione", [
          "Rettifica manuale",
          "Rettifica automatica",
          "Spostamento in entrata",
          "Spostamento in uscita",
        ]),
      );
      const heading = await waitForPage<string>(running, "the loaded details", DETAILS_SHOWN, START_MS);
      expect(heading).toMatch(/^(Rettifica manuale|Rettifica automatica|Spostamento) #\d+$/);
      await shoot("desktop-dettagli-movimento", WINDOW("Dettagli movimento"));

      // The details' own "Calcolo costi" reuses the popup's code.
      await press("the details' cost tree", DETAILS_BUTTON("Calcolo costi"));
      await waitForPage<number>(running, "the details' cost tree", COST_TREE, START_MS);
      await session.tool("xdotool", ["key", "Escape"]);
      await waitForPage(running, "the closed cost tree", NO_COST_TREE, START_MS);

      // Each module's script and style sheet came once, from the program's embedded files.
      for (const name of ["InventoryCostTree", "InventoryOperationDetails"]) {
        const urls = fetched(name);
        expect(urls.filter((url) => url.endsWith(".js"))).toHaveLength(1);
        expect(urls.every((url) => url.startsWith("vantrel://localhost/"))).toBe(true);
        expect(new Set(urls).size).toBe(urls.length);
      }
      expect(fetched("InventoryCostTree").filter((url) => url.endsWith(".css"))).toHaveLength(1);
    },
    TEST_MS,
  );
});
