import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "playwright-core";
import { shoot as saveScreenshot, shownPage } from "../support/app-actions";
import { calls } from "../support/peer-records";
import { openPeerFixtureSuite, type PeerFixtureSuite } from "../support/peer-fixture-suite";
import { peerIsBuilt, type RunningPeer } from "../peer/peerHarness";

const FIXTURE = fileURLToPath(new URL("../fixtures/consoles", import.meta.url));
const USERS = Object.freeze({ admin: "vantrel-admin", tecnico_lettura: "tecnico_lettura-demo" });
const OPCUA = "Esplora server OPC UA";
const MODBUS = "Scansione dispositivi Modbus";
const ALARMS = "Registro allarmi";
const CONSOLE_PATH = "runtime_agents::console_request";

interface ConsoleRequest {
  readonly session: string;
  readonly console: string;
  readonly operation: string;
  readonly input: unknown;
  readonly path: readonly string[];
}

describe.skipIf(!peerIsBuilt())("plant consoles in a browser against the peer", () => {
  let suite: PeerFixtureSuite;
  let peer: RunningPeer;
  let page: Page;
  let pageErrors: string[];

  const login = (user: keyof typeof USERS): Promise<void> => suite.login(user, USERS[user]);
  const press = (target: Locator): Promise<void> => suite.press(target);
  const fixturePage = async (): Promise<Locator> => {
    const shown = shownPage(page, "Console di prova");
    if (!(await shown.isVisible())) {
      await page
        .getByRole("navigation", { name: "Menu" })
        .getByRole("button", { name: "Console di prova" })
        .click();
      await shown.waitFor();
    }
    return shown;
  };
  const dialog = (title: string): Locator => page.getByRole("dialog", { name: title });
  const openConsole = async (title: string): Promise<Locator> => {
    await press((await fixturePage()).getByRole("button", { name: title }));
    const opened = dialog(title);
    await opened.waitFor();
    return opened;
  };
  const closeConsole = async (opened: Locator): Promise<void> => {
    await opened.getByRole("button", { name: "Chiudi" }).click();
    await opened.waitFor({ state: "hidden" });
  };
  const shoot = async (name: string): Promise<void> => {
    // The sidebar widens under the pointer: move it away and let the sidebar settle.
    await page.mouse.move(900, 700);
    await page.waitForTimeout(600);
    await saveScreenshot(page, name);
  };
  const consoleRequests = async (): Promise<(ConsoleRequest & { user: string })[]> =>
    (await calls(peer, CONSOLE_PATH)).map((call) => ({
      ...(JSON.parse(String(call.arguments[2])) as ConsoleRequest),
      user: call.user,
    }));
  const connectorValue = async (): Promise<Record<string, unknown>> =>
    JSON.parse((await page.getByTestId("connector-value").textContent()) ?? "{}") as Record<string, unknown>;
  const machine = (opened: Locator, id: string): Locator => opened.locator(`li[title="${id}"]`);
  const tags = (branch: Locator): Locator => branch.getByRole("group").getByRole("treeitem");
  const rootLabels = async (opened: Locator): Promise<string[]> =>
    (await opened.getByRole("tree").locator(":scope > li").allInnerTexts()).map((text) =>
      text.replace(/chevron_right|expand_more/g, "").trim(),
    );

  beforeAll(async () => {
    suite = await openPeerFixtureSuite(FIXTURE);
    ({ peer, page, pageErrors } = suite);
    await login("admin");
  });
  afterAll(async () => {
    await suite?.close();
  });

  it("offers the plant's consoles in the collections' headers, never the options sources", async () => {
    const fixture = await fixturePage();
    await expect.poll(() => fixture.getByRole("button", { name: OPCUA }).count()).toBe(1);
    expect(await fixture.getByRole("button", { name: MODBUS }).count()).toBe(1);
    for (const options of ["Porte seriali", "Ricette"])
      expect(await fixture.getByRole("button", { name: options }).count()).toBe(0);
    await shoot("consoles-actions");
  });

  it("browses the server, inspects a tag and adds three tags to the variables", async () => {
    const opened = await openConsole(OPCUA);
    await expect
      .poll(() => rootLabels(opened))
      .toEqual(["Riempitrice R1", "Tappatrice T1", "Etichettatrice E1", "Fardellatrice F1"]);
    const filler = machine(opened, "ns=2;s=R1");
    await opened.getByRole("button", { name: "Espandi Riempitrice R1" }).click();
    await expect.poll(() => tags(filler).count()).toBe(50);
    expect(await filler.getAttribute("aria-expanded")).toBe("true");
    for (const count of [100, 150]) {
      await filler.getByRole("button", { name: "Altri nodi" }).click();
      await expect.poll(() => tags(filler).count()).toBe(count);
    }
    await shoot("consoles-tree");

    await filler.getByRole("button", { name: "Temperatura 1", exact: true }).click();
    await expect.poll(() => opened.getByLabel("Nodo", { exact: true }).inputValue()).toBe("ns=2;s=R1.Tag001");
    expect(await opened.getByLabel("Valore", { exact: true }).inputValue()).toBe("20.0");
    expect(await machine(opened, "ns=2;s=R1.Tag001").getAttribute("aria-selected")).toBe("true");
    await shoot("consoles-inspect");

    // Inspecting selected the tag; two more are checked, one of another machine with the same name.
    const check = async (checkbox: Locator): Promise<void> => {
      await checkbox.click();
      await expect.poll(() => checkbox.isChecked()).toBe(true);
    };
    expect(
      await filler.getByRole("checkbox", { name: "Seleziona Temperatura 1", exact: true }).isChecked(),
    ).toBe(true);
    await check(filler.getByRole("checkbox", { name: "Seleziona Pressione 1", exact: true }));
    const capper = machine(opened, "ns=2;s=T1");
    await opened.getByRole("button", { name: "Espandi Tappatrice T1" }).click();
    await expect.poll(() => tags(capper).count()).toBe(50);
    await check(capper.getByRole("checkbox", { name: "Seleziona Pressione 1", exact: true }));
    const save = opened.getByRole("button", { name: "Aggiungi (3)" });
    await expect.poll(() => save.isEnabled()).toBe(true);
    await shoot("consoles-selection");
    await save.click();
    await opened.waitFor({ state: "hidden" });
    await expect
      .poll(async () => Object.keys((await connectorValue()).variabili ?? {}))
      .toEqual(["Temperatura_1", "Pressione_1", "Pressione_1_2"]);
    expect(((await connectorValue()).variabili as Record<string, unknown>).Pressione_1_2).toEqual({
      nodeId: "ns=2;s=T1.Tag002",
      name: "Pressione 1",
      dataType: "Double",
    });

    const requests = (await consoleRequests()).filter((request) => request.console === "opcua-browser");
    const sessions = new Set(requests.map((request) => request.session));
    expect(sessions.size).toBe(1);
    expect(requests.at(-1)).toMatchObject({ operation: "close", input: {}, path: ["variabili"] });
    expect(requests.map((request) => request.operation)).toContain("inspect");
  });

  it("gives a reopened console a session of its own", async () => {
    const before = new Set((await consoleRequests()).map((request) => request.session));
    const opened = await openConsole(OPCUA);
    await expect.poll(() => opened.getByRole("tree").locator(":scope > li").count()).toBe(4);
    await closeConsole(opened);
    const latest = async (): Promise<ConsoleRequest | undefined> => (await consoleRequests()).at(-1);
    await expect.poll(async () => before.has((await latest())?.session ?? "")).toBe(false);
    expect(await latest()).toMatchObject({ operation: "close", input: {} });
    expect((await latest())?.session).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
  });

  it("follows a Modbus scan until the peer has nothing more to say, then appends the device picked", async () => {
    const opened = await openConsole(MODBUS);
    const bar = opened.getByRole("progressbar", { name: "Indirizzi scansionati" });
    await bar.waitFor();
    const seen = new Set<number>();
    await expect
      .poll(
        async () => {
          seen.add(Number(await bar.getAttribute("aria-valuenow")));
          return Math.max(...seen);
        },
        { timeout: 15_000, interval: 200 },
      )
      .toBe(254);
    // The bar moved through the scan, not in one jump.
    expect([...seen].filter((value) => value > 0 && value < 254).length).toBeGreaterThan(2);
    const rows = opened.getByRole("row").filter({ has: page.getByRole("cell") });
    await expect.poll(() => rows.count()).toBe(9);
    await shoot("consoles-scan");
    // After the complete scan the peer answers nothing: the refresh stops.
    await page.waitForTimeout(700);
    const polled = (await consoleRequests()).filter((request) => request.operation === "status").length;
    await page.waitForTimeout(1_500);
    expect((await consoleRequests()).filter((request) => request.operation === "status").length).toBe(polled);

    await opened.getByRole("button", { name: "Flussimetro acqua" }).click();
    await opened.getByRole("button", { name: "Aggiungi dispositivo" }).click();
    await opened.waitFor({ state: "hidden" });
    await expect
      .poll(async () => (await connectorValue()).dispositivi)
      .toEqual([{ nome: "Flussimetro acqua", indirizzo: 20, modello: "Endress+Hauser Promag" }]);
  });

  it("lists 2,000 alarms and lays the summary out in four columns, one on a narrow window", async () => {
    const opened = await openConsole(ALARMS);
    const rows = opened.getByRole("row").filter({ has: page.getByRole("cell") });
    await expect.poll(() => rows.count(), { timeout: 15_000 }).toBe(2000);
    expect(await opened.getByRole("tab").allInnerTexts()).toEqual(["Registro", "Attivi", "Riepilogo"]);
    expect(await opened.getByRole("button", { name: /^Aggiungi/ }).count()).toBe(0);
    await shoot("consoles-alarms");
    await opened.getByRole("tab", { name: "Riepilogo" }).click();
    const grid = opened.locator("[style*='--console-columns']");
    const columns = async (): Promise<number> =>
      grid.evaluate((element) => getComputedStyle(element).gridTemplateColumns.split(" ").length);
    await expect.poll(columns).toBe(4);
    await shoot("consoles-alarms-summary");
    const size = page.viewportSize() ?? { width: 1280, height: 800 };
    await page.setViewportSize({ width: 600, height: size.height });
    try {
      await expect.poll(columns).toBe(1);
      await shoot("consoles-narrow");
    } finally {
      await page.setViewportSize(size);
    }
    await closeConsole(opened);
  });

  it("shows a failed request in the console's danger box and stays usable", async () => {
    await peer.control("fail", { path: CONSOLE_PATH, code: 15, message: "Server OPC UA occupato" });
    const opened = await openConsole(OPCUA);
    await expect.poll(() => opened.getByRole("alert").textContent()).toContain("Server OPC UA occupato");
    await opened.getByRole("button", { name: "Connetti" }).click();
    await expect.poll(() => opened.getByRole("tree").locator(":scope > li").count()).toBe(4);
    expect(await opened.getByRole("alert").count()).toBe(0);
    await opened.getByLabel("Indirizzo del server").fill("opc.tcp://10.20.1.99:4840");
    await opened.getByRole("button", { name: "Connetti" }).click();
    await expect
      .poll(() => opened.getByRole("alert").textContent())
      .toContain("Server OPC UA opc.tcp://10.20.1.99:4840 non raggiungibile");
    await closeConsole(opened);
  });

  it("closes a console while an inspection is delayed: the queued request never leaves", async () => {
    const opened = await openConsole(OPCUA);
    const filler = machine(opened, "ns=2;s=R1");
    await expect.poll(() => opened.getByRole("tree").locator(":scope > li").count()).toBe(4);
    await opened.getByRole("button", { name: "Espandi Riempitrice R1" }).click();
    await expect.poll(() => tags(filler).count()).toBe(50);
    const session = (await consoleRequests()).at(-1)?.session;
    await peer.control("delay", { path: CONSOLE_PATH, ms: 4_000 });
    await filler.getByRole("button", { name: "Livello 1", exact: true }).click();
    // The address field still takes Enter: a new root load waits behind the inspection.
    await opened.getByLabel("Indirizzo del server").press("Enter");
    await closeConsole(opened);
    await page.waitForTimeout(4_500);
    const own = (await consoleRequests()).filter((request) => request.session === session);
    expect(own.slice(-2).map((request) => [request.operation, request.input])).toEqual([
      ["inspect", { nodeId: "ns=2;s=R1.Tag007" }],
      ["close", {}],
    ]);
    expect(own.filter((request) => request.operation === "browse").length).toBe(2);
  });

  it("lets a read-only technician browse and inspect, but not write", async () => {
    await page
      .getByRole("region", { name: "Accesso" })
      .or(await fixturePage())
      .first()
      .waitFor({ timeout: 20_000 });
    if (await page.getByRole("region", { name: "Accesso" }).isVisible()) await login("admin");
    await press((await fixturePage()).getByRole("button", { name: "Esci" }));
    await login("tecnico_lettura");
    const opened = await openConsole(OPCUA);
    const filler = machine(opened, "ns=2;s=R1");
    await opened.getByRole("button", { name: "Espandi Riempitrice R1" }).click();
    await expect.poll(() => tags(filler).count()).toBe(50);
    await filler.getByRole("button", { name: "Stato 1", exact: true }).click();
    await expect.poll(() => opened.getByLabel("Valore", { exact: true }).inputValue()).toBe("0");
    expect(await opened.getByRole("button", { name: "Scrivi valore" }).isDisabled()).toBe(true);
    await closeConsole(opened);
    expect((await consoleRequests()).filter((request) => request.operation === "write")).toEqual([]);
  });
  it("reports a lost connection inside the console", async () => {
    const opened = await openConsole(OPCUA);
    await expect.poll(() => opened.getByRole("tree").locator(":scope > li").count()).toBe(4);
    await peer.control("hold", { ms: 3_000 });
    await peer.control("drop", {});
    await opened.getByRole("button", { name: "Connetti" }).click();
    await expect.poll(() => opened.getByRole("alert").count(), { timeout: 15_000 }).toBe(1);
    expect((await opened.getByRole("alert").textContent())?.length).toBeGreaterThan(0);
    await closeConsole(opened);
    expect(pageErrors).toEqual([]);
  });
});
