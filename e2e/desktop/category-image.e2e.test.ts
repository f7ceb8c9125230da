import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DEMO_PASSWORDS } from "../support/app-actions";
import { steadyScreenshot, waitForPage } from "./app-harness";
import { CENTRE, CHOOSER_SETUP_MS, ChooserRun } from "./app-login";
import { pixelsNear, type Rgb } from "./screen-pixels";
import { waitFor } from "./x-session";

// The category-image test build's chooser answers this file (host/CMakeLists.txt).
const CHOSEN_DIR = "/tmp/vantrel-e2e-image-chooser";
const CHOSEN_PATH = join(CHOSEN_DIR, "categoria.png");
const START_MS = 30_000;
const LOGIN_MS = 60_000;
const TEST_MS = 240_000;

// Page expressions (each the body of a function whose result comes back as JSON).
const ACCOUNT = `const element = document.querySelector("nav [class*='sidebarFooter'] button");
  if (!element) return null;
  ${CENTRE}`;
const MENU_ITEM = (name: string): string => `
  const element = [...document.querySelectorAll('[role="menuitem"]')].find((item) =>
    item.offsetParent !== null && item.textContent?.includes(${JSON.stringify(name)}));
  if (!element) return null;
  ${CENTRE}`;
// The table's rows lay their cells out on its grid (no box of their own): the button is the one drawn.
const EDIT_ROW = (name: string): string => `
  const element = [...document.querySelectorAll('[role="main"] tbody tr')]
    .filter((r) => r.textContent?.includes(${JSON.stringify(name)}))
    .map((r) => r.querySelector('button[aria-label="Modifica"]'))
    .find((button) => button && button.offsetParent !== null);
  if (!element) return null;
  ${CENTRE}`;
const EDITOR = `[...document.querySelectorAll('[role="dialog"]')].find((d) => d.textContent?.includes("Modifica categoria commerciale"))`;
// The image input's drop zone: the button before its file input.
const IMAGE_ZONE = `
  const element = ${EDITOR}?.querySelector('input[type="file"]')?.previousElementSibling;
  if (!element || element.offsetParent === null) return null;
  ${CENTRE}`;
const PREVIEW_IMAGE = `${EDITOR}?.querySelector('img[alt="Anteprima categoria"]')`;
// The preview once it shows an image from the file service other than `before`.
const PREVIEW = (before: string): string => `
  const img = ${PREVIEW_IMAGE};
  const src = img?.getAttribute("src") ?? "";
  return /^\\/files\\/[0-9a-f]{32}$/.test(src) && src !== ${JSON.stringify(before)} && img.complete && img.naturalWidth > 0
    ? { src, width: img.naturalWidth, height: img.naturalHeight } : null;`;
const FETCHED = (path: string): string => `
  if (!window.__fetched) {
    window.__fetched = "pending";
    fetch(${JSON.stringify(path)}).then(async (answer) => {
      window.__fetched = { status: answer.status, type: answer.headers.get("content-type"),
        bytes: [...new Uint8Array(await answer.arrayBuffer())] };
    }, (error) => { window.__fetched = { error: String(error) }; });
  }
  return window.__fetched === "pending" ? null : window.__fetched;`;

const BOX = (element: string): string => `
  const r = ${element}?.getBoundingClientRect();
  return r && r.width > 0 ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;`;
type Box = { x: number; y: number; width: number; height: number };
// The top colour of the drawn image.
const GREEN: Rgb = [0x2e, 0x7d, 0x32];

const sha256 = (bytes: Uint8Array): string => createHash("sha256").update(bytes).digest("hex");

// In the program as it ships (but for its file chooser), a commercial category's image goes through the
// host to the server's file service and shows from it: the cookie the page wrote reaches the server
// (the web view keeps none for the application's scheme; the host is handed it and never logs it).
describe("a category image chosen in the desktop host", () => {
  let run: ChooserRun | undefined;
  let image: Buffer;

  beforeAll(async () => {
    run = await ChooserRun.start("vantrel-e2e-image-chooser", CHOSEN_DIR);
    const drawn = spawnSync("convert", ["-size", "48x32", "gradient:#2e7d32-#fdd835", `png:${CHOSEN_PATH}`]);
    if (drawn.status !== 0) throw new Error(`drawing the image failed: ${String(drawn.stderr)}`);
    image = readFileSync(CHOSEN_PATH);
  }, CHOOSER_SETUP_MS);

  afterAll(async () => {
    await run?.stop();
  });

  it(
    "uploads the chosen PNG through the host and shows it from the file service with the same bytes",
    async () => {
      const { running, user } = await (run as ChooserRun).launch(START_MS);
      const session = (run as ChooserRun).session;
      await user.logIn("admin", DEMO_PASSWORDS.admin, LOGIN_MS);

      await user.press("the account menu", ACCOUNT, LOGIN_MS);
      await user.press("the registries' menu", MENU_ITEM("Anagrafiche"));
      await user.press("the commercial categories", MENU_ITEM("Categorie commerciali articoli"));
      await user.press("the edit button of Cura del viso", EDIT_ROW("Cura del viso"));
      // The category's stored image shows from the file service through the host.
      const stored = await waitForPage<{ src: string }>(running, "the stored image", PREVIEW(""), START_MS);
      await user.press("the image input", IMAGE_ZONE);

      const shown = await waitForPage<{ src: string; width: number; height: number }>(
        running,
        "the uploaded image's preview",
        PREVIEW(stored.src),
        START_MS,
      );
      expect([shown.width, shown.height]).toEqual([48, 32]);
      const fetched = await waitForPage<{ status: number; type: string; bytes: number[]; error?: string }>(
        running,
        "the image read back from the page",
        FETCHED(shown.src),
        START_MS,
      );
      expect([fetched.error, fetched.status, fetched.type]).toEqual([undefined, 200, "image/png"]);
      expect(sha256(Uint8Array.from(fetched.bytes))).toBe(sha256(image));
      expect(running.process.stderr).toMatch(
        /preset file chooser: \[image\/\*\] -> \/tmp\/vantrel-e2e-image-chooser\/categoria\.png/,
      );
      // The cookie is a credential: nothing of it reaches the program's log.
      expect(running.process.stderr).not.toMatch(/AUTH/);

      // The screen once the web view has drawn the thumbnail (it draws seconds after the page has it
      // on a busy machine): the image's green top among the pixels of its box, measured once the
      // popup's opening scale has ended.
      const window = await waitFor("the main window", () => session.findWindow("Vantrel"), START_MS);
      const [left = 0, top = 0] = await session.geometry(window);
      let measured: Box | undefined;
      await waitFor(
        "the drawn thumbnail",
        async () => {
          const box = await waitForPage<Box>(running, "the preview's box", BOX(PREVIEW_IMAGE), START_MS);
          const still = JSON.stringify(box) === JSON.stringify(measured);
          measured = box;
          if (!still) return undefined;
          const screen = await steadyScreenshot(session, START_MS);
          const green = pixelsNear(screen, { ...box, x: left + box.x, y: top + box.y }, GREEN, 24);
          return green > box.width * 2 ? true : undefined;
        },
        START_MS * 2,
      );
      await (run as ChooserRun).shoot("desktop-categoria-immagine");
    },
    TEST_MS,
  );
});
