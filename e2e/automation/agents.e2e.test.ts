import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { DEMO_PASSWORDS, openAccountItem, shoot, shownPage } from "../support/app-actions";
import { openPeerSession, peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import { api } from "../../src/tavix-api";
import { calls } from "../support/peer-records";
import {
  alertWith,
  combobox,
  expectLastCall,
  formWindow,
  loadedTable,
  NONE,
  openScreenAs,
  startScreenSuite,
  tab,
  type ScreenPage,
} from "../support/screen-suite";

const LIST = "Remote agents";
const SETTINGS = "Impostazioni agente";
const EVENTS = "Eventi critici";
const STALE = "L'agente è stato modificato da un altro utente: ricaricare";

async function settled(page: Page, name: string): Promise<void> {
  await page.mouse.move(1_150, 90);
  await page.waitForTimeout(400);
  await shoot(page, `agents-${name}`);
}

/** The list's row of an agent. */
const row = (table: Locator, name: string): Locator =>
  table
    .locator("tbody tr[aria-rowindex]:not([hidden])")
    .filter({ has: table.page().getByText(name, { exact: true }) });
const badge = (table: Locator, name: string): Promise<string | null> =>
  row(table, name).getByTestId("agent-status").textContent();

async function chooseItem(page: Page, scope: Locator, label: string, item: string): Promise<void> {
  await combobox(scope, label).click();
  await page.getByRole("option", { name: item, exact: true }).first().click();
}

async function openList(page: Page): Promise<{ window: Locator; table: Locator }> {
  await openAccountItem(page, LIST);
  const window = await formWindow(page, LIST);
  return { window, table: await loadedTable(window) };
}

/** A 64-bit integer of the call log: a number, or split in two halves. */
function wideNumber(value: unknown): number {
  if (typeof value === "number") return value;
  const { upper, lower } = value as { upper: number; lower: number };
  return upper * 2 ** 32 + lower;
}

const closeWindow = (page: Page, title: string): Promise<void> =>
  page
    .getByRole("button", { name: `Chiudi ${title}` })
    .last()
    .click();

describe.skipIf(!peerIsBuilt())("the remote agents", () => {
  let suite: ScreenPage & { readonly peer: RunningPeer; close(): Promise<void> };
  let peer: RunningPeer;
  let page: Page;

  beforeAll(async () => {
    // On another screen: the list opens in the first case, with its presence held back.
    suite = await startScreenSuite("admin", ["Connessione macchinari"]);
    ({ peer, page } = suite);
  });
  afterAll(async () => {
    await suite?.close();
  });

  it("lists the agents, their state once presence is known, the state filters and the unread events", async () => {
    await peer.control("delay", { path: "runtime_agents::presence", ms: 2_500 });
    const { window, table } = await openList(page);
    // Until the first presence item, an enabled agent's badge stays empty; a disabled one is disabled.
    expect(await badge(table, "Agente Riempimento Linea 1")).toBe("");
    expect(await badge(table, "Agente Depuratore")).toBe("Disabilitato");
    await expect
      .poll(() => badge(table, "Agente Riempimento Linea 1"), { timeout: 10_000 })
      .toBe("Collegato");
    expect(await badge(table, "Agente Caldaia")).toBe("Scollegato");
    await window.getByRole("button", { name: "Eventi critici: 23" }).waitFor();
    expect(await row(table, "Agente Confezionamento Linea 2").locator("td").nth(2).textContent()).toBe("1");
    await settled(page, "list");

    const names = (): Promise<string[]> =>
      table.locator("tbody tr[aria-rowindex]:not([hidden])").getByTestId("agent-name").allInnerTexts();
    const filters: [string, string[]][] = [
      ["Scollegati", ["Agente Caldaia"]],
      ["Disabilitati", ["Agente Depuratore"]],
      ["Collegati", ["Agente Riempimento Linea 1", "Agente Confezionamento Linea 2", "Agente Miscelazione"]],
    ];
    for (const [item, expected] of filters) {
      await chooseItem(page, window, "Stato", item);
      await expect.poll(async () => (await names()).slice(0, expected.length)).toEqual(expected);
      if (item !== "Collegati") expect(await names()).toEqual(expected);
    }
    expect(await names()).not.toContain("Agente Caldaia");
    await settled(page, "filters");
    await chooseItem(page, window, "Stato", "Tutti");
  });

  it("presents a failed presence stream, leaves the badges empty, and shows them once it is back", async () => {
    const text = "Presenza agenti non disponibile per prova";
    await peer.control("fail", { path: "runtime_agents::presence", message: text });
    const other = await openScreenAs(peer, "admin", { account: [LIST] });
    try {
      const table = await loadedTable(other.section);
      await alertWith(other.page, text).waitFor();
      expect(await badge(table, "Agente Caldaia")).toBe("");
      expect(await badge(table, "Agente Depuratore")).toBe("Disabilitato");
      // Opened again 2 s later.
      await expect.poll(() => badge(table, "Agente Caldaia"), { timeout: 10_000 }).toBe("Scollegato");
      expect(await badge(table, "Agente Riempimento Linea 1")).toBe("Collegato");
      expect(await other.page.getByRole("alert").filter({ hasText: text }).count()).toBe(1);
    } finally {
      await other.app.close();
    }
  });

  it("presents a failed critical events stream once, and shows the events once it is back", async () => {
    const text = "Eventi critici non disponibili per prova";
    await peer.control("fail", { path: "runtime_agents::critical_logs", message: text });
    await shownPage(page, LIST).getByRole("button", { name: "Eventi critici: 23" }).click();
    const events = await formWindow(page, EVENTS);
    await alertWith(page, text).waitFor();
    await expect
      .poll(() => events.getByRole("log", { name: EVENTS }).locator("li").count(), { timeout: 10_000 })
      .toBe(20);
    expect(await page.getByRole("alert").filter({ hasText: text }).count()).toBe(1);
    await closeWindow(page, EVENTS);
  });

  it("marks an event read, and pages through the events", async () => {
    const list = shownPage(page, LIST);
    await list.getByRole("button", { name: "Eventi critici: 23" }).click();
    const events = await formWindow(page, EVENTS);
    const log = events.getByRole("log", { name: EVENTS });
    await expect.poll(() => log.locator("li").count()).toBe(20);
    const first = log.locator("li").first();
    await first.locator("time").waitFor();
    expect(await first.locator("time").getAttribute("datetime")).toMatch(/^\d{4}-\d\d-\d\dT/);
    await settled(page, "critical");
    // A refused acknowledgement is shown, the buttons come back and the event stays unread.
    await peer.control("fail", {
      path: "runtime_agents::acknowledge_critical_log",
      message: "Evento bloccato per prova",
    });
    await first.getByRole("button", { name: "Segna come letto" }).click();
    await alertWith(page, "Evento bloccato per prova").waitFor();
    await expect.poll(() => first.getByRole("button", { name: "Segna come letto" }).isEnabled()).toBe(true);
    expect(await first.getByText("Letto", { exact: true }).count()).toBe(0);
    await first.getByRole("button", { name: "Segna come letto" }).click();
    await first.getByText("Letto", { exact: true }).waitFor();
    await closeWindow(page, EVENTS);
    await list.getByRole("button", { name: "Eventi critici: 22" }).waitFor();

    await list.getByRole("button", { name: "Eventi critici: 22" }).click();
    const again = await formWindow(page, EVENTS);
    const previous = again.getByRole("button", { name: "Precedenti" });
    const next = again.getByRole("button", { name: "Successivi" });
    expect(await previous.isDisabled()).toBe(true);
    const firstText = await again.locator("li").first().innerText();
    await next.click();
    await expect.poll(() => again.locator("li").first().innerText()).not.toBe(firstText);
    expect(await previous.isDisabled()).toBe(false);
    await again.getByRole("checkbox", { name: "Solo da leggere" }).click();
    // Back on the first page: 22 unread, of which the newest 20.
    await expect.poll(() => previous.isDisabled()).toBe(true);
    await expect.poll(() => again.getByText("Letto", { exact: true }).count()).toBe(0);
    await next.click();
    await expect.poll(() => again.locator("li").count()).toBe(2);
    expect(await next.isDisabled()).toBe(true);
    await closeWindow(page, EVENTS);
  });

  it("shows an agent's settings: its tabs, its runtime download and failure, certificates, plug-ins and output", async () => {
    const list = shownPage(page, LIST);
    const table = await loadedTable(list);
    await row(table, "Agente Riempimento Linea 1")
      .getByRole("button", { name: "Modifica Agente Riempimento Linea 1" })
      .click();
    const window = await formWindow(page, SETTINGS);
    const tabs = await window.getByRole("tab").allInnerTexts();
    expect(tabs.map((t) => t.trim())).toEqual([
      "Agente",
      "Eventi critici",
      "Aggiornamenti",
      "Output",
      "Certificati",
      "Plugin",
    ]);
    await window.getByLabel("Identificativo").waitFor();
    await settled(page, "settings-tabs");

    await tab(window, "Aggiornamenti").click();
    await window.getByRole("progressbar", { name: "Vantrel local agent" }).waitFor();
    await settled(page, "updates");
    await tab(window, "Certificati").click();
    const credentials = window.getByTestId("credentials");
    await credentials.getByText("Revocato").waitFor();
    expect(await credentials.innerText()).toMatch(/SHA256:/);
    expect(await credentials.innerText()).toMatch(/\d\d\/\d\d\/\d{4}/);
    await settled(page, "certificates");
    await tab(window, "Plugin").click();
    await window.getByText("MQTT bridge").first().waitFor();
    // The bridge's settings speak its own language.
    await window.getByText("Advanced", { exact: true }).waitFor();
    await settled(page, "plugins");
    await tab(window, "Output").click();
    await window
      .getByRole("log", { name: "Output runtime" })
      .getByText("Riempitrice R1: 12.840 pezzi")
      .first()
      .waitFor();
    await closeWindow(page, SETTINGS);

    await row(table, "Agente Confezionamento Linea 2")
      .getByRole("button", { name: /Modifica/ })
      .click();
    const second = await formWindow(page, SETTINGS);
    await tab(second, "Aggiornamenti").click();
    await second.getByRole("alert").filter({ hasText: "spazio su disco insufficiente" }).waitFor();
    await closeWindow(page, SETTINGS);
  });

  it("lets a technician rename an agent, an administrator remove one, and refuses what went stale", async () => {
    const technician = await openScreenAs(peer, "agenti_tecnico", { account: [LIST] });
    try {
      const other = technician.page;
      const table = await loadedTable(technician.section);
      await row(table, "Agente Miscelazione")
        .getByRole("button", { name: "Modifica Agente Miscelazione" })
        .click();
      const window = await formWindow(other, SETTINGS);
      const tabs = (await window.getByRole("tab").allInnerTexts()).map((t) => t.trim());
      expect(tabs).toEqual(["Agente", "Eventi critici", "Output", "Certificati", "Plugin"]);
      const name = window.getByLabel("Nome");
      await name.fill("Miscelazione reparto B");
      await other.getByRole("button", { name: "Salva", exact: true }).click();
      await expectLastCall(peer, "runtime_agents::save_agent", [
        NONE,
        3,
        1,
        "Miscelazione reparto B",
        true,
        "",
      ]);
      await row(table, "Miscelazione reparto B").waitFor();

      // An administrator removes an agent through the confirmation.
      const list = shownPage(page, LIST);
      const adminTable = await loadedTable(list);
      await row(adminTable, "Agente Collaudo").waitFor();
      await row(adminTable, "Agente Pallettizzatore")
        .getByRole("button", { name: "Rimuovi Agente Pallettizzatore" })
        .click();
      const confirm = page.getByRole("dialog").filter({ hasText: "Rimuovi Remote agent" });
      await confirm
        .getByText(
          "Rimuovere Agente Pallettizzatore? I certificati saranno eliminati e gli impianti scollegati dall’agente.",
        )
        .waitFor();
      await settled(page, "delete");
      await confirm.getByRole("button", { name: "Elimina" }).click();
      await expect.poll(() => row(adminTable, "Agente Pallettizzatore").count()).toBe(0);

      // The administrator edits an agent; the technician saves it first.
      await row(adminTable, "Agente Collaudo")
        .getByRole("button", { name: "Modifica Agente Collaudo" })
        .click();
      const stale = await formWindow(page, SETTINGS);
      await stale.getByLabel("Nome").fill("Collaudo finale");
      await row(table, "Agente Collaudo").getByRole("button", { name: "Modifica Agente Collaudo" }).click();
      const first = await formWindow(other, SETTINGS);
      await first.getByLabel("Nome").fill("Collaudo linee");
      await other.getByRole("button", { name: "Salva", exact: true }).click();
      await row(table, "Collaudo linee").waitFor();
      await page.getByRole("button", { name: "Salva", exact: true }).click();
      await alertWith(page, STALE).waitFor();
      expect(await stale.getByLabel("Nome").inputValue()).toBe("Collaudo finale");
      await closeWindow(page, SETTINGS);
    } finally {
      await technician.app.close();
    }

    // Another session renames the agent while the administrator's list, whose refetch the peer holds
    // back, still has the revision before: the delete is refused and the list stays as it was.
    const adminTable = await loadedTable(shownPage(page, LIST));
    await row(adminTable, "Collaudo linee").getByRole("button", { name: "Rimuovi Collaudo linee" }).click();
    const confirm = page.getByRole("dialog").filter({ hasText: "Rimuovi Remote agent" });
    await confirm.waitFor();
    await peer.control("delay", { path: "runtime_agents::list_agents", ms: 6_000 });
    const other = await openPeerSession(peer.url, "agenti_tecnico", DEMO_PASSWORDS.agenti_tecnico);
    try {
      await api.runtime_agents.save_agent(NONE as never, 9, 2n, "Collaudo", true, "");
    } finally {
      other.socket.close();
    }
    await confirm.getByRole("button", { name: "Elimina" }).click();
    await alertWith(page, STALE).waitFor();
    expect(await row(adminTable, "Collaudo linee").count()).toBe(1);
    // Once the refetch lands the list shows the new name, and the agent is still there.
    await row(adminTable, "Collaudo").waitFor({ timeout: 15_000 });
  });
});

describe.skipIf(!peerIsBuilt())("a plant's output and console", () => {
  let suite: ScreenPage & { readonly peer: RunningPeer; close(): Promise<void> };
  let peer: RunningPeer;
  let page: Page;

  beforeAll(async () => {
    suite = await startScreenSuite("agenti_tecnico", ["Connessione macchinari"]);
    ({ peer, page } = suite);
    // The console's timers, from here on, run on a clock the cases can move on.
    await page.clock.install();
  });
  afterAll(async () => {
    await suite?.close();
  });

  async function openAutomation(): Promise<Locator> {
    await page.mouse.move(900, 700);
    const line = suite.section
      .locator("tbody tr[aria-rowindex]")
      .filter({ has: page.getByRole("cell", { name: "Linea 1", exact: true }) });
    await line.getByRole("button", { name: "Apri impianto" }).click();
    await shownPage(page, "Macchine impianto").getByRole("button", { name: "Automazione" }).click();
    return formWindow(page, "Automazione impianto");
  }

  it("streams the plant's output, filters it and empties the view", async () => {
    const window = await openAutomation();
    expect((await window.getByRole("tab").allInnerTexts()).map((t) => t.trim())).toEqual([
      "Output",
      "Console",
    ]);
    const log = window.getByRole("log", { name: "Output runtime" });
    await log.getByText("Riempitrice R1: 12.840 pezzi").first().waitFor();
    await window.getByText(/ messaggi limitati$/).waitFor();
    const count = (): Promise<number> => log.locator("pre").count();
    await expect.poll(count).toBeGreaterThan(100);
    await chooseItem(page, window, "Livello", "Errori");
    await expect
      .poll(async () => new Set(await log.locator("pre").allInnerTexts()))
      .toEqual(new Set(["Timeout lettura registro 40012 su Pesatrice P2"]));
    await chooseItem(page, window, "Livello", "Tutti");
    const search = window.getByLabel("Cerca nell'output");
    await search.fill("pressione");
    await search.press("Enter");
    await expect
      .poll(async () => new Set(await log.locator("pre").allInnerTexts()))
      .toEqual(new Set(["Pressione aria 5,8 bar sotto soglia"]));
    await settled(page, "output");
    await search.fill("");
    await search.press("Enter");
    await window.getByRole("button", { name: "Pulisci vista" }).click();
    // Emptied, then filled again by what streams in next.
    await expect.poll(count, { timeout: 2_000, interval: 20 }).toBeLessThan(20);
  });

  it("presents a failed output stream once, and goes on from its cursor with no line lost or doubled", async () => {
    const window = shownPage(page, "Automazione impianto");
    const log = window.getByRole("log", { name: "Output runtime" });
    const opens = async (): Promise<(readonly unknown[])[]> =>
      (await calls(peer, "runtime_agents::logs")).map((call) => call.arguments);
    const before = (await opens()).length;
    // The next stream fails once its first snapshot is out, and the open after that is refused too:
    // one outage, one notice.
    await peer.control("stream", { path: "runtime_agents::logs", fault: "error" });
    await tab(window, "Console").click();
    await tab(window, "Output").click();
    await alertWith(page, "Injected stream failure").waitFor();
    await peer.control("fail", { path: "runtime_agents::logs", message: "Output non disponibile per prova" });
    await expect
      .poll(async () => (await opens()).length, { timeout: 15_000 })
      .toBeGreaterThanOrEqual(before + 3);
    const [fresh, resumed, again] = (await opens()).slice(before).map((args) => wideNumber(args[2]));
    expect(fresh).toBe(0);
    expect(resumed).toBeGreaterThan(0);
    expect(again).toBe(resumed);
    const times = async (): Promise<number[]> =>
      (await log.locator("time").evaluateAll((all) => all.map((t) => t.getAttribute("datetime") ?? ""))).map(
        (text) => Date.parse(text),
      );
    // Lines after the cursor arrive: every record, 50 ms apart, once.
    await expect.poll(async () => (await times()).at(-1) ?? 0).toBeGreaterThan((resumed ?? 0) * 50);
    const shown = await times();
    expect(shown.slice(1).map((time, index) => time - (shown[index] ?? 0))).toEqual(
      shown.slice(1).map(() => 50),
    );
    expect(await page.getByRole("alert").filter({ hasText: "Injected stream failure" }).count()).toBe(1);
    expect(
      await page.getByRole("alert").filter({ hasText: "Output non disponibile per prova" }).count(),
    ).toBe(0);
  });

  it("runs commands on the agent, refuses one over 64 KiB, and closes when the connection is gone for 30 s", async () => {
    const window = shownPage(page, "Automazione impianto");
    await tab(window, "Console").click();
    const start = window.getByRole("button", { name: "Avvia console" });
    await start.click();
    await window.getByTestId("console-state").filter({ hasText: "Attiva" }).waitFor();
    const input = window.getByRole("textbox", { name: "JavaScript" });
    const log = window.getByRole("log", { name: "Console JavaScript" });
    await input.fill('contatore("R1")');
    await input.press("Control+Enter");
    await log.getByText("12840", { exact: true }).waitFor();
    await settled(page, "console");

    await input.fill("x".repeat(65_537));
    await input.press("Control+Enter");
    await log.getByText("Il comando supera il limite di 64 KiB.").waitFor();
    expect((await input.inputValue()).length).toBe(65_537);
    const exact = `"${"é".repeat(32_767)}"`;
    await input.fill(exact);
    await input.press("Control+Enter");
    await expect.poll(() => input.inputValue()).toBe("");
    const sent = await peer.control("calls");
    const runs = (sent["calls"] as { path: string; arguments: unknown[] }[]).filter(
      (c) => c.path === "runtime_agents::debug_request" && c.arguments[1] === 1,
    );
    expect(runs.at(-1)?.arguments[2]).toBe(exact);
    expect(new TextEncoder().encode(exact).length).toBe(65_536);

    await peer.control("hold", { ms: 40_000 });
    await peer.control("drop", { username: "agenti_tecnico" });
    await page.waitForTimeout(1_000);
    await shoot(page, "agents-console-dropped");
    await page.clock.fastForward(31_000);
    await expect.poll(() => window.getByTestId("console-state").count()).toBe(0);
    await peer.control("hold", { ms: 0 });
    await page.clock.fastForward(10_000);
    await expect.poll(() => start.isEnabled(), { timeout: 20_000 }).toBe(true);
  });
});
