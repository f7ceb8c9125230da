import { deflateSync } from "node:zlib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { loginAs, openAccountItem, shoot, shownPage } from "../support/app-actions";
import { openApp, type AppPage } from "../support/app-page";
import { calls } from "../support/peer-records";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";

const TITLE = "Impostazioni utente";
const WIDTH = 1_000;
const HEIGHT = 500;
// Ten vertical stripes of 100 pixels, each its own colour.
const STRIPES: readonly (readonly [number, number, number])[] = [
  [230, 25, 75],
  [60, 180, 75],
  [255, 225, 25],
  [0, 130, 200],
  [245, 130, 48],
  [145, 30, 180],
  [70, 240, 240],
  [240, 50, 230],
  [210, 245, 60],
  [0, 0, 128],
];

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const b of bytes) c = (CRC[(c ^ b) & 0xff] as number) ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type: string, data: Buffer): Buffer {
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
}
/** The striped test picture as an RGB PNG. */
function stripedPng(): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(WIDTH, 0);
  header.writeUInt32BE(HEIGHT, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + WIDTH * 3);
  for (let x = 0; x < WIDTH; x++) row.set(STRIPES[Math.floor(x / 100)] ?? [0, 0, 0], 1 + x * 3);
  const pixels = Buffer.concat(Array.from({ length: HEIGHT }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(pixels)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** Size and a few pixels of PNG bytes, decoded by the browser. */
function decodePng(page: Page, bytes: number[]) {
  return page.evaluate(async (list) => {
    const bitmap = await createImageBitmap(new Blob([new Uint8Array(list)], { type: "image/png" }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d") as OffscreenCanvasRenderingContext2D;
    context.drawImage(bitmap, 0, 0);
    const at = (x: number, y: number) => Array.from(context.getImageData(x, y, 1, 1).data);
    return { width: bitmap.width, height: bitmap.height, corner: at(2, 2), centre: at(256, 256) };
  }, bytes);
}

/** The address of the sidebar's account avatar. */
const sidebarAvatar = (page: Page): Promise<string> =>
  page
    .locator("nav [class*='sidebarFooter'] [class*='iconLayer']")
    .first()
    .evaluate((layer: HTMLElement) => {
      const image = layer.style.getPropertyValue("--section-icon-image");
      return (JSON.parse(image.slice("url(".length, -1)) as string) ?? "";
    });

describe.skipIf(!peerIsBuilt())("the account page against the peer", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;

  beforeAll(async () => {
    peer = await startPeer();
    app = await openApp(peer);
    page = app.page;
    await loginAs(page, "ospite");
    await openAccountItem(page, TITLE);
    await shownPage(page, TITLE).getByRole("heading", { name: "Il tuo account" }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  const choosePicture = async (): Promise<void> => {
    await shownPage(page, TITLE).locator("input[type=file]").setInputFiles({
      name: "righe.png",
      mimeType: "image/png",
      buffer: stripedPng(),
    });
    await page.getByRole("heading", { name: "Ritaglia immagine profilo" }).waitFor();
    await page.getByRole("button", { name: "Usa immagine" }).and(page.locator(":enabled")).waitFor();
  };

  it("shows the account without a picture", async () => {
    const screen = shownPage(page, TITLE);
    await screen.getByRole("heading", { name: "ospite", level: 2 }).waitFor();
    expect(await screen.getByRole("button", { name: "Rimuovi" }).count()).toBe(0);
    await shoot(page, "account");
  });

  it("crops a dragged and zoomed picture into a round 512 by 512 PNG that the sidebar shows at once", async () => {
    const before = await sidebarAvatar(page);
    await choosePicture();
    const viewport = page.getByRole("img", { name: "Ritaglia immagine profilo" }).locator("..");
    const box = await viewport.boundingBox();
    if (!box) throw new Error("the cropper has no box");
    // 100 pixels to the right at zoom 1, then zoom 2: the circle's centre is in the fifth stripe.
    const [cx, cy] = [box.x + box.width / 2, box.y + box.height / 2];
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + 50, cy + 30, { steps: 4 });
    await page.mouse.move(cx + 100, cy + 60, { steps: 4 });
    await page.mouse.up();
    await page.getByLabel("Zoom immagine").evaluate((input) => {
      (input as HTMLInputElement).value = "2";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await shoot(page, "account-ritaglio");
    await page.getByRole("button", { name: "Usa immagine" }).click();
    await shownPage(page, TITLE).getByRole("heading", { name: "Il tuo account" }).waitFor();

    const [stored] = await calls(peer, "settings_user::set_profile_image");
    const argument = stored?.arguments[0] as { variant: string; value: { bytes: number[] } };
    expect(argument.variant).toBe("Some");
    const png = await decodePng(page, argument.value.bytes);
    expect(png).toMatchObject({ width: 512, height: 512 });
    expect(png.corner[3]).toBe(0);
    const [r, g, b, a] = png.centre;
    expect(a).toBe(255);
    const expected = STRIPES[4] as readonly number[];
    expect(Math.abs((r as number) - (expected[0] as number))).toBeLessThan(8);
    expect(Math.abs((g as number) - (expected[1] as number))).toBeLessThan(8);
    expect(Math.abs((b as number) - (expected[2] as number))).toBeLessThan(8);

    const after = await sidebarAvatar(page);
    expect(after).not.toBe(before);
    expect(after).toBe(`data:image/png;base64,${Buffer.from(argument.value.bytes).toString("base64")}`);
  });

  it("removes the picture: the initials come back", async () => {
    const screen = shownPage(page, TITLE);
    await screen.getByRole("button", { name: "Rimuovi" }).click();
    await screen.getByRole("button", { name: "Rimuovi" }).waitFor({ state: "detached" });
    expect(await sidebarAvatar(page)).not.toMatch(/^data:image\/png/);
    const [, removed] = await calls(peer, "settings_user::set_profile_image");
    expect(removed?.arguments[0]).toEqual({ variant: "None" });
  });

  it("refuses a new password of 7 characters before sending it", async () => {
    const screen = shownPage(page, TITLE);
    await screen.getByRole("button", { name: "Cambia password" }).click();
    await screen.getByLabel("Password attuale").fill("ospite-demo");
    await screen.getByLabel("Nuova password", { exact: true }).fill("1234567");
    await screen.getByLabel("Ripeti nuova password").fill("diversa");
    await screen.getByRole("button", { name: "Conferma nuova password" }).click();
    const warning = page
      .getByRole("alert")
      .filter({ hasText: "La nuova password deve contenere almeno 8 caratteri." });
    await warning.waitFor();
    expect(await calls(peer, "settings_user::change_password")).toEqual([]);
    await shoot(page, "account-password");
    await warning.getByRole("button").click();
    await screen.getByRole("button", { name: "Annulla" }).click();
    expect(await screen.getByLabel("Nuova password", { exact: true }).count()).toBe(0);
  });

  it("a picture the peer refuses leaves the cropper open with the peer's text", async () => {
    await choosePicture();
    await peer.control("fail", {
      path: "settings_user::set_profile_image",
      message: "L'immagine del profilo non è un PNG.",
    });
    await page.getByRole("button", { name: "Usa immagine" }).click();
    await page.getByRole("alert").filter({ hasText: "L'immagine del profilo non è un PNG." }).waitFor();
    expect(await page.getByRole("heading", { name: "Ritaglia immagine profilo" }).isVisible()).toBe(true);
    await page.getByRole("button", { name: "Annulla" }).click();
    await shownPage(page, TITLE).getByRole("heading", { name: "Il tuo account" }).waitFor();
  });

  it("with the connection down the crop fails with a toast and the cropper stays", async () => {
    await choosePicture();
    await peer.control("hold", { ms: 60_000 });
    await peer.control("drop", { username: "ospite" });
    await expect
      .poll(async () => Number((await peer.control("state"))["connections"]), { timeout: 5_000 })
      .toBe(0);
    await page.getByRole("button", { name: "Usa immagine" }).click();
    await page.getByRole("alert").filter({ hasText: "Connessione non disponibile." }).waitFor();
    expect(await page.getByRole("heading", { name: "Ritaglia immagine profilo" }).isVisible()).toBe(true);
    expect(await calls(peer, "settings_user::set_profile_image")).toHaveLength(3);
    await peer.control("hold", { ms: 0 });
  });
});
