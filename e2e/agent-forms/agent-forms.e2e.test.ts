import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { rm } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "playwright-core";
import { FAILED_FORM_TEXT } from "../../src/modules/runtime-agents/ScriptViews";
import { launchBrowser, type BrowserSession } from "../support/browser";
import { buildFixture } from "../support/build-fixture";
import { shoot as saveScreenshot, shownPage } from "../support/app-actions";
import { calls, type CallRecord } from "../support/peer-records";
import { serveStatic, type StaticSite } from "../support/static-server";
import { peerIsBuilt, startPeer, type RunningPeer } from "../peer/peerHarness";

const FIXTURE = fileURLToPath(new URL("../fixtures/agent-forms", import.meta.url));
const USERS = Object.freeze({ admin: "vantrel-admin", moduli_lettura: "moduli_lettura-demo" });
const WINDOW = "Moduli impianto";
const FIRST_VERSION = 2n ** 53n + 1n;

describe.skipIf(!peerIsBuilt())("script forms and schema forms in a browser against the peer", () => {
  let peer: RunningPeer;
  let out: string;
  let site: StaticSite;
  let browser: BrowserSession;
  let page: Page;
  const pageErrors: string[] = [];

  const login = async (user: keyof typeof USERS): Promise<void> => {
    const region = page.getByRole("region", { name: "Accesso" });
    await region.waitFor();
    await region.getByLabel("Username").fill(user);
    await region.getByLabel("Password").fill(USERS[user]);
    await region.getByRole("button", { name: "Accedi" }).click();
    await region.waitFor({ state: "hidden" });
  };
  // The frame's sidebar lies over the left edge of the pages: keyboard activation reaches what it covers.
  const press = async (target: Locator): Promise<void> => {
    await target.focus();
    await page.keyboard.press("Enter");
  };
  const fixturePage = async (): Promise<Locator> => {
    await page
      .getByRole("navigation", { name: "Menu" })
      .getByRole("button", { name: "Moduli di prova" })
      .click();
    const shown = shownPage(page, "Moduli di prova");
    await shown.waitFor();
    return shown;
  };
  /** Opens a new "Moduli impianto" window of plant 1 from the fixture page and waits for its list. */
  const openViews = async (): Promise<Locator> => {
    const fixture = await fixturePage();
    await press(fixture.getByRole("button", { name: "Moduli Linea 1" }));
    // Windows of one title are told apart by their regions only: take the one in front.
    const window = shownPage(page);
    await expect.poll(() => window.getAttribute("aria-label")).toMatch(/^Moduli impianto/);
    await window.getByRole("cell", { name: "Cambio formato flacone" }).waitFor();
    return window;
  };
  const closeWindow = async (): Promise<void> => {
    await page
      .getByRole("button", { name: `Chiudi ${WINDOW}` })
      .first()
      .click();
    await expect.poll(() => page.getByRole("button", { name: `Chiudi ${WINDOW}` }).count()).toBe(0);
  };
  const openForm = (window: Locator, title: string): Promise<void> =>
    press(window.getByRole("row").filter({ hasText: title }).getByRole("button", { name: "Apri modulo" }));
  const popup = (title: string): Locator => page.getByRole("dialog", { name: title });
  const commit = async (field: Locator, text: string): Promise<void> => {
    await field.fill(text);
    await field.press("Tab");
  };
  const shoot = async (page: Page, name: string): Promise<void> => {
    // The sidebar widens under the pointer: move it onto the page and let the sidebar settle.
    await page.mouse.move(900, 700);
    await page.waitForTimeout(600);
    await saveScreenshot(page, name);
  };
  /** The versions of the last three form_submit calls, as the peer logged their digits. */
  const exactVersions = async (): Promise<bigint[]> => {
    const response = await fetch(`http://127.0.0.1:${peer.port}/control/calls`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ path: "runtime_agents::form_submit" }),
    });
    const text = await response.text();
    const versions = [...text.matchAll(/"arguments":\["[0-9a-f-]+",(\d+),/g)].map((match) =>
      BigInt(match[1] ?? "0"),
    );
    return versions.slice(-3);
  };
  const submits = async (): Promise<CallRecord[]> => calls(peer, "runtime_agents::form_submit");
  const cancels = async (): Promise<string[]> =>
    (await calls(peer, "runtime_agents::form_cancel")).map((call) => String(call.arguments[0]));

  beforeAll(async () => {
    peer = await startPeer();
    out = await buildFixture(FIXTURE);
    site = await serveStatic(out);
    browser = await launchBrowser();
    page = await browser.newPage();
    page.setDefaultTimeout(10_000);
    page.on("pageerror", (error) => pageErrors.push(error.message));
    await page.goto(`${site.url}?peer=${encodeURIComponent(peer.url)}`, {
      waitUntil: "load",
      timeout: 60_000,
    });
    await login("admin");
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
    await peer?.stop();
    if (out) await rm(out, { recursive: true, force: true });
  });

  it("lists the plant's forms", async () => {
    const window = await openViews();
    expect(await window.getByRole("cell").allTextContents()).toEqual(
      expect.arrayContaining([
        "Cambio formato flacone",
        "Registrazione lotto detergente",
        "Verifica etichettatrice",
        "Calibrazione dosatore",
        "Machine check",
      ]),
    );
    expect(await window.getByRole("cell", { name: "Cambio bobina film" }).count()).toBe(0);
    await shoot(page, "agent-forms-list");
  });

  it("fills 'Cambio formato flacone', refuses bad values, reads them back and closes on saving", async () => {
    const window = shownPage(page);
    await openForm(window, "Cambio formato flacone");
    const form = popup("Cambio formato flacone");
    await form.waitFor();
    const lot = form.getByLabel("Lotto");
    await commit(lot, "L24-1");
    await form.getByText("Il lotto ha la forma L2407-118").waitFor();
    const pieces = form.getByLabel("Pezzi");
    await commit(pieces, "60000");
    await expect.poll(() => pieces.getAttribute("aria-invalid")).toBe("true");
    await shoot(page, "agent-forms-errors");

    // A click on the backdrop keeps the popup.
    await page.mouse.click(8, 8);
    await page.waitForTimeout(300);
    expect(await form.isVisible()).toBe(true);
    // Refused values are not sent.
    const before = (await submits()).length;
    await form.getByRole("button", { name: /Avanti|Salva|Conferma/ }).click();
    await page.waitForTimeout(300);
    expect((await submits()).length).toBe(before);

    await form.getByRole("combobox", { name: "Formato" }).click();
    await page.getByRole("option", { name: "Flacone 500 ml" }).click();
    await commit(lot, "L2407-118");
    await commit(pieces, "1200");
    await form.getByRole("button", { name: /Avanti|Salva|Conferma/ }).click();
    const summary = page.getByRole("dialog");
    await summary.getByText("Riepilogo").first().waitFor();
    await expect.poll(() => summary.getByLabel("Lotto").inputValue()).toBe("L2407-118");
    expect(await summary.getByLabel("Lotto").isVisible()).toBe(true);
    expect(await summary.getByLabel("Formato").inputValue()).toBe("Flacone 500 ml");
    expect(await summary.getByLabel("Pezzi").inputValue()).toBe("1200");
    await shoot(page, "agent-forms-summary");

    await summary.getByRole("button", { name: /Avanti|Salva|Conferma/ }).click();
    await expect.poll(() => page.getByRole("button", { name: `Chiudi ${WINDOW}` }).count()).toBe(0);

    const flow = (await submits()).slice(-3);
    expect(flow.map((call) => call.arguments[2])).toEqual(["start", "submit", "submit"]);
    expect(flow[0]?.arguments[3]).toMatchObject({ nodes: [{ kind: 0, end: 1 }] });
    // The versions run beyond 2^53: read them from the log's text, where they are exact.
    expect(await exactVersions()).toEqual([FIRST_VERSION, FIRST_VERSION + 1n, FIRST_VERSION + 2n]);
  });

  it("cancels with Escape and shows the list again; a form that completes at once shows no popup", async () => {
    const window = await openViews();
    await openForm(window, "Cambio formato flacone");
    await popup("Cambio formato flacone").getByLabel("Lotto").waitFor();
    const before = (await cancels()).length;
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await cancels()).length).toBe(before + 1);
    await window.getByRole("cell", { name: "Verifica etichettatrice" }).waitFor();

    await openForm(window, "Verifica etichettatrice");
    await expect.poll(() => page.getByRole("button", { name: `Chiudi ${WINDOW}` }).count()).toBe(0);
    expect(await page.getByRole("dialog").count()).toBe(0);
  });

  it("lays out 'Registrazione lotto detergente' in tabs over one input", async () => {
    const window = await openViews();
    await openForm(window, "Registrazione lotto detergente");
    const form = page.getByRole("dialog", { name: "Registrazione lotto detergente" });
    await form.getByRole("tab", { name: "Lotto" }).waitFor();
    await shoot(page, "agent-forms-tabs-lotto");
    await form.getByRole("tab", { name: "Processo" }).click();
    await shoot(page, "agent-forms-tabs-processo");
    await form.getByRole("tab", { name: "Sicurezza" }).click();
    const secret = form.locator("input[type='password']").first();
    expect(await secret.getAttribute("placeholder")).toBe("••••••••");
    await shoot(page, "agent-forms-tabs-sicurezza");
    await page.keyboard.press("Escape");
    await window.getByRole("cell", { name: "Machine check" }).waitFor();
    await closeWindow();
  });

  it("shows that 'Calibrazione dosatore' failed and keeps the window until it is closed", async () => {
    const window = await openViews();
    await openForm(window, "Calibrazione dosatore");
    await window.getByText(FAILED_FORM_TEXT).waitFor();
    expect(await window.getByRole("button", { name: "Apri modulo" }).count()).toBe(0);
    await closeWindow();
  });

  it("cancels the session a slow open brings after the window closed", async () => {
    const window = await openViews();
    const known = new Set((await calls(peer)).flatMap((call) => call.arguments.map(String)));
    await peer.control("delay", { path: "runtime_agents::script_view_open", ms: 1_500 });
    const before = (await cancels()).length;
    await openForm(window, "Cambio formato flacone");
    await closeWindow();
    await expect.poll(async () => (await cancels()).length, { timeout: 8_000 }).toBe(before + 1);
    const id = (await cancels()).at(-1) ?? "";
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
    expect(known.has(id)).toBe(false);
  });

  it("speaks English in 'Machine check'", async () => {
    const window = await openViews();
    await openForm(window, "Machine check");
    const form = page.getByRole("dialog");
    await form.getByText("Advanced").waitFor();
    const patterned = form.locator("input[aria-invalid]").first();
    await commit(patterned, "?");
    await form.getByText("Use the required format.").waitFor();
    await shoot(page, "agent-forms-english");
    await page.keyboard.press("Escape");
    await window.getByRole("cell", { name: "Machine check" }).waitFor();
    await closeWindow();
  });

  it("offers the options of the plant's consoles and fills a recipe's speed and volume", async () => {
    const fixture = await fixturePage();
    const ports = fixture.getByRole("combobox", { name: "Porta seriale" });
    await ports.click();
    const list = page.locator(`[id="${await ports.getAttribute("aria-controls")}"]`);
    await list.waitFor();
    // The list opens with the empty choice, then the console's ports.
    const offered = (await list.getByRole("option").allTextContents()).filter((text) => text !== "");
    expect(offered).toHaveLength(8);
    expect(
      await list
        .locator("[role='option'][aria-disabled='true']")
        .filter({ hasText: "COM" })
        .allTextContents(),
    ).toEqual(["COM3 (/dev/ttyS2, in uso dalla pesatrice)"]);
    await shoot(page, "agent-forms-options");
    await page.keyboard.press("Escape");

    await fixture.getByRole("combobox", { name: "Ricetta", exact: true }).click();
    await page.getByRole("option", { name: "Shampoo camomilla - Flacone 250 ml" }).click();
    await expect.poll(() => fixture.getByLabel("Velocità").inputValue()).toBe("150");
    expect(await fixture.getByLabel("Volume").inputValue()).toBe("250");

    // The page asked once when it opened: the two recipe fields share one request.
    const requests = await calls(peer, "runtime_agents::console_request");
    const recipes = requests
      .map(
        (call) =>
          JSON.parse(String(call.arguments[2])) as { console: string; operation: string; input: unknown },
      )
      .filter((request) => request.console === "recipes");
    expect(recipes.map((request) => [request.operation, request.input])).toEqual([
      ["list", {}],
      ["close", {}],
    ]);
  });

  it("presents a refused open and keeps the list", async () => {
    const window = await openViews();
    await peer.control("fail", {
      path: "runtime_agents::script_view_open",
      code: 15,
      message: "Modulo cambio-formato-flacone non trovato",
    });
    await openForm(window, "Cambio formato flacone");
    const refusal = page.getByText("Modulo cambio-formato-flacone non trovato");
    await refusal.waitFor();
    expect(await page.getByRole("dialog").count()).toBe(0);
    await window.getByRole("cell", { name: "Cambio formato flacone" }).waitFor();
    expect(await window.getByRole("button", { name: "Apri modulo" }).first().isDisabled()).toBe(false);
    await refusal.locator("..").getByRole("button").click();
    await refusal.waitFor({ state: "detached" });
    await closeWindow();
  });

  it("lets a user who may only look see the forms but open none", async () => {
    await press((await fixturePage()).getByRole("button", { name: "Esci" }));
    await login("moduli_lettura");
    const window = await openViews();
    const buttons = window.getByRole("button", { name: "Apri modulo" });
    expect(await buttons.count()).toBeGreaterThan(0);
    for (const button of await buttons.all()) expect(await button.isDisabled()).toBe(true);
    await shoot(page, "agent-forms-readonly");
    expect(pageErrors).toEqual([]);
  });
});
