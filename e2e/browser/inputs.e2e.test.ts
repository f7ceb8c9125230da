import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "playwright-core";
import { openFixturePage, SCREENSHOTS, type FixturePage } from "../support/fixture-page";
import { readPixels, sameColor, type Rgba } from "../support/pixels";

const FIXTURE = fileURLToPath(new URL("../fixtures/inputs", import.meta.url));
const VIEWPORT = { width: 1280, height: 800 };
const WHITE: Rgba = [255, 255, 255, 255];
/** The fixture page's background, so that the calendar's white surface can be told from it. */
const PAGE_TINT: Rgba = [0xdf, 0xe7, 0xf1, 255];

const packed = (year: number, month: number, day: number): string => String((year << 9) | (month << 5) | day);

describe("date inputs, the calendar popup and the text area in a browser", () => {
  let fixture: FixturePage | undefined;
  let page: Page;
  let failures: readonly string[] = [];

  // The open calendar: a closed one may still be fading out beside it, in a layer made inert.
  const calendar = (): Locator =>
    page.locator(
      "[data-plinthkit-floating-layer]:not([inert]) [role='dialog'][aria-label='Scegli una data']",
    );
  const orderDialog = (): Locator => page.getByRole("dialog", { name: "Ordine" });
  const field = (name: string): Locator => page.getByRole("combobox", { name });
  // The calendar fades on its floating container.
  const faded = (): Promise<string> =>
    calendar().evaluate((element) => getComputedStyle(element.parentElement ?? element).opacity);
  const active = (): Promise<string> =>
    page.evaluate(() => {
      const element = document.activeElement as HTMLElement | null;
      return element?.dataset["day"] ?? element?.getAttribute("aria-label") ?? element?.id ?? "";
    });
  const replaceText = async (text: string): Promise<void> => {
    await page.keyboard.press("Control+A");
    await page.keyboard.type(text);
  };
  const openOrder = async (): Promise<void> => {
    await page.getByRole("button", { name: "Apri ordine" }).click();
    await orderDialog().waitFor({ state: "visible" });
  };
  const closeOrder = async (): Promise<void> => {
    await orderDialog().getByRole("button", { name: "Chiudi" }).click();
    await orderDialog().waitFor({ state: "hidden" });
  };

  beforeAll(async () => {
    fixture = await openFixturePage(FIXTURE);
    page = fixture.page;
    failures = fixture.failures;
  });
  afterAll(() => fixture?.close());
  // A failed case leaves neither the order dialog open nor the window narrow for the next one.
  afterEach(async () => {
    await page.setViewportSize(VIEWPORT);
    if (await orderDialog().isVisible()) await closeOrder();
  });

  it("takes a date typed the Italian way in a dialog, keeps refused text with its error and discards it on Escape", async () => {
    await openOrder();
    const delivery = field("Data consegna");
    await delivery.click();
    await calendar().waitFor({ state: "visible" });
    await page.keyboard.type("25122025");
    expect(await delivery.inputValue()).toBe("25/12/2025");
    expect(await page.locator("#delivery").textContent()).toBe("null");
    await page.screenshot({ path: join(SCREENSHOTS, "inputs-date-typed-in-dialog.png") });
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator("#delivery").textContent()).toBe(packed(2025, 12, 25));
    expect(await delivery.getAttribute("aria-expanded")).toBe("false");
    await calendar().waitFor({ state: "hidden" });

    // "Invalid date text.": the text stays, marked invalid, and the value does not change.
    await replaceText("31022025");
    await page.keyboard.press("Enter");
    expect(await delivery.inputValue()).toBe("31/02/2025");
    expect(await delivery.getAttribute("aria-invalid")).toBe("true");
    await page.keyboard.press("Escape");
    expect(await delivery.inputValue()).toBe("25/12/2025");
    expect(await delivery.getAttribute("aria-invalid")).toBe("false");
    expect(await orderDialog().isVisible()).toBe(true);

    // Tab commits too, and focus moves on.
    await replaceText("01022026");
    await page.keyboard.press("Tab");
    await expect.poll(() => page.locator("#delivery").textContent()).toBe(packed(2026, 2, 1));

    const period = field("Periodo");
    console.log("FOCUSED", await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 300)));
    expect(await period.evaluate((element) => element === document.activeElement)).toBe(true);
    for (const [typed, shown] of [
      // "Invalid date range."
      ["01012025-02012025-03012025", "01/01/2025 - 02/01/2025 - 03/01/2025"],
      // "Invalid date range order."
      ["0101202531122024", "01/01/2025 - 31/12/2024"],
    ] as const) {
      await replaceText(typed);
      await page.keyboard.press("Enter");
      expect(await period.inputValue()).toBe(shown);
      expect(await period.getAttribute("aria-invalid")).toBe("true");
      expect(await page.locator("#period").textContent()).toBe(",");
    }
    await page.screenshot({ path: join(SCREENSHOTS, "inputs-date-range-order-invalid.png") });
    await replaceText("0101202531122025");
    expect(await period.inputValue()).toBe("01/01/2025 - 31/12/2025");
    await page.keyboard.press("Enter");
    await expect
      .poll(() => page.locator("#period").textContent())
      .toBe(`${packed(2025, 1, 1)},${packed(2025, 12, 31)}`);
    expect(await period.getAttribute("aria-invalid")).toBe("false");
    await closeOrder();
    expect(failures).toEqual([]);
  });

  it("drives the calendar with the keyboard: weeks from Monday, six rows where the month needs them", async () => {
    await openOrder();
    const delivery = field("Data consegna");
    await delivery.click();
    await replaceText("10032025");
    await page.keyboard.press("Enter");
    await page.keyboard.press("ArrowDown");
    await calendar().waitFor({ state: "visible" });
    await expect.poll(active).toBe("10");

    const weekdays = await calendar().locator("[role='grid'] > div:not([aria-hidden])").allTextContents();
    expect(weekdays.slice(0, 7)).toEqual(["Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"]);
    const days = calendar().locator("button[data-day]:visible");
    const rowsOf = (): Promise<number> =>
      days.evaluateAll((buttons) => new Set(buttons.map((b) => (b as HTMLElement).style.gridRowStart)).size);
    expect(await days.count()).toBe(31);
    expect(await rowsOf()).toBe(6);
    // 1 March 2025 is a Saturday: the sixth column.
    expect(
      await calendar()
        .locator("button[data-day='1']")
        .evaluate((b) => b.style.gridColumnStart),
    ).toBe("6");
    await page.screenshot({ path: join(SCREENSHOTS, "inputs-calendar-keyboard-march.png") });

    await calendar().getByRole("button", { name: "Mese successivo" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => calendar().getByRole("button", { name: "Apr 2025" }).count()).toBe(1);
    expect(await days.count()).toBe(30);
    expect(await rowsOf()).toBe(5);
    await calendar().getByRole("button", { name: "Mese precedente" }).focus();
    await page.keyboard.press("Enter");
    await calendar().locator("button[data-day='10']").focus();
    await page.keyboard.press("Tab");
    expect(await active()).toBe("11");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator("#delivery").textContent()).toBe(packed(2025, 3, 11));
    expect(await delivery.inputValue()).toBe("11/03/2025");
    expect(await delivery.evaluate((element) => element === document.activeElement)).toBe(true);
    await calendar().waitFor({ state: "hidden" });

    // Escape inside the calendar drops the draft and gives focus back to the field.
    await replaceText("0101");
    await page.keyboard.press("ArrowDown");
    await expect.poll(active).toBe("11");
    await page.keyboard.press("Escape");
    await calendar().waitFor({ state: "hidden" });
    expect(await delivery.inputValue()).toBe("11/03/2025");
    expect(await delivery.evaluate((element) => element === document.activeElement)).toBe(true);

    // Focus leaving the calendar for the page commits the draft.
    await replaceText("12032025");
    await page.keyboard.press("ArrowDown");
    await expect.poll(active).toBe("11");
    await orderDialog().getByRole("button", { name: "Chiudi" }).focus();
    await expect.poll(() => page.locator("#delivery").textContent()).toBe(packed(2025, 3, 12));
    expect(await delivery.getAttribute("aria-expanded")).toBe("false");
    await expect.poll(() => calendar().count()).toBe(0);
    await closeOrder();
    expect(failures).toEqual([]);
  });

  it("flips the calendar above a field at the bottom of the window and keeps it inside", async () => {
    const invoice = field("Data fattura");
    await invoice.click();
    await calendar().waitFor({ state: "visible" });
    await expect.poll(faded).toBe("1");
    const anchor = await invoice.boundingBox();
    const box = await calendar().boundingBox();
    if (!anchor || !box) throw new Error("the field and the calendar must be laid out");
    expect(box.y + box.height).toBeLessThanOrEqual(anchor.y + 0.5);
    expect(box.y).toBeGreaterThanOrEqual(8 - 0.5);
    expect(box.x).toBeGreaterThanOrEqual(8 - 0.5);
    expect(box.x + box.width).toBeLessThanOrEqual(VIEWPORT.width - 8 + 0.5);
    const shot = await page.screenshot({ path: join(SCREENSHOTS, "inputs-calendar-flipped.png") });
    const inset = 12;
    const [topLeft, bottomRight, beside] = await readPixels(page, shot, [
      [box.x + inset, box.y + inset],
      [box.x + box.width - inset, box.y + box.height - inset],
      [box.x + box.width + 24, box.y + inset],
    ]);
    expect(topLeft && sameColor(topLeft, WHITE)).toBe(true);
    expect(bottomRight && sameColor(bottomRight, WHITE)).toBe(true);
    expect(beside && sameColor(beside, PAGE_TINT)).toBe(true);
    await page.keyboard.press("Escape");
    await calendar().waitFor({ state: "hidden" });
    expect(failures).toEqual([]);
  });

  it("fills a window narrower than 300 px with a modal calendar that keeps focus", async () => {
    await page.setViewportSize({ width: 290, height: 640 });
    const invoice = field("Data fattura");
    await invoice.click();
    await calendar().waitFor({ state: "visible" });
    await expect.poll(() => calendar().getAttribute("aria-modal")).toBe("true");
    await expect.poll(faded).toBe("1");
    expect(await calendar().boundingBox()).toEqual({ x: 0, y: 0, width: 290, height: 640 });
    // Without a value the calendar focuses today.
    await expect.poll(active).toBe(await page.evaluate(() => String(new Date().getDate())));
    for (let i = 0; i < 4; i++) await page.keyboard.press("Shift+Tab");
    expect(await calendar().evaluate((element) => element.contains(document.activeElement))).toBe(true);
    const shot = await page.screenshot({ path: join(SCREENSHOTS, "inputs-calendar-full-screen.png") });
    const corners = await readPixels(page, shot, [
      [3, 3],
      [286, 3],
      [3, 636],
      [286, 636],
    ]);
    expect(corners.every((color) => sameColor(color, WHITE))).toBe(true);
    await page.keyboard.press("Escape");
    await calendar().waitFor({ state: "hidden" });
    expect(await invoice.evaluate((element) => element === document.activeElement)).toBe(true);
    expect(failures).toEqual([]);
  });

  it("draws the text area's own vertical scrollbar and scrolls it from the keyboard", async () => {
    const notes = page.getByRole("textbox", { name: "Note" });
    const track = page.locator("#notes [role='scrollbar']");
    await expect.poll(() => track.getAttribute("aria-hidden")).toBe(null);
    expect(await track.getAttribute("aria-label")).toBe("Scorrimento: Note");
    expect(await track.getAttribute("aria-orientation")).toBe("vertical");
    const area = await notes.boundingBox();
    const bar = await track.boundingBox();
    if (!area || !bar) throw new Error("the text area and its track must be laid out");
    // The track sits over the text area's right edge, along its whole height.
    expect(Math.abs(bar.x + bar.width - (area.x + area.width))).toBeLessThanOrEqual(1.5);
    expect(Math.abs(bar.height - area.height)).toBeLessThanOrEqual(2.5);
    await track.focus();
    await page.keyboard.press("End");
    await expect.poll(() => track.getAttribute("aria-valuenow")).toBe("100");
    const scrolled = await notes.evaluate((element) => element.scrollTop + element.clientHeight);
    expect(scrolled).toBe(await notes.evaluate((element) => element.scrollHeight));
    const thumb = await track.locator("div").boundingBox();
    if (!thumb) throw new Error("the thumb must be laid out");
    expect(Math.abs(thumb.y + thumb.height - (bar.y + bar.height))).toBeLessThanOrEqual(1.5);
    await page.locator("#notes").screenshot({ path: join(SCREENSHOTS, "inputs-text-area-scrollbar.png") });
    expect(failures).toEqual([]);
  });
});
