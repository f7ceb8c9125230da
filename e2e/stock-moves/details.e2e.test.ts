import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shoot, shownPage } from "../support/app-actions";
import type { AppPage } from "../support/app-page";
import { calls } from "../support/peer-records";
import { api } from "../../src/tavix-api";
import { openPeerSession, peerIsBuilt, type RunningPeer } from "../peer/peerHarness";
import { ADMIN } from "../session/support";
import { loadedTable } from "../articles/support";
import { choose, DETAILS, openWaterMovements } from "./support";

const PRODUCTION = "produzione_main_page::get_dati_produzione";

/** Opens the operation of the first movement shown (after the filters are set). */
async function openFirstOperation(page: Page, movements: Locator): Promise<Locator> {
  const table = await loadedTable(movements);
  await table.getByRole("button", { name: "Dettagli operazione" }).first().click();
  const details = shownPage(page);
  await details.getByRole("heading", { level: 1 }).waitFor();
  return details;
}

// How a stock operation is shown from its movement, as the warehouse user meets it.
describe.skipIf(!peerIsBuilt())("the details of a stock operation", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let movements: Locator;
  const requests: string[] = [];

  beforeAll(async () => {
    ({ peer, app, page, movements } = await openWaterMovements("magazzino", requests));
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  const backToMovements = async (): Promise<void> => {
    const tab = page.locator("[class*='windowTab']").filter({ hasText: "Movimenti di magazzino" });
    await tab.getByRole("button", { name: "Movimenti di magazzino", exact: true }).click();
    await movements.waitFor();
  };

  it("shows a manual adjustment with who recorded it and the quantities counted", async () => {
    await choose(page, movements, "Tipo movimento", "Rettifica manuale");
    await choose(page, movements, "Ubicazione", "Magazzino centrale");
    const details = await openFirstOperation(page, movements);
    await expect
      .poll(() => details.getByRole("heading", { level: 1 }).innerText())
      .toMatch(/^Rettifica manuale #\d+$/);
    await details.getByText("Registrata da: magazzino").waitFor();
    await details.getByRole("heading", { name: "Quantità fisiche rilevate" }).waitFor();
    const counted = details.locator("table").first();
    await expect.poll(() => counted.innerText()).toContain("Magazzino centrale");
    await expect.poll(() => details.getByText("Saldo articolo:").count()).toBe(1);
    await shoot(page, "dettagli-movimento-rettifica");
  });

  it("opens an automatic adjustment's cause, a shipment this user sees as its details", async () => {
    await backToMovements();
    await choose(page, movements, "Ubicazione", "Tutte");
    await choose(page, movements, "Tipo movimento", "Rettifica automatica");
    const details = await openFirstOperation(page, movements);
    await expect
      .poll(() => details.getByRole("heading", { level: 1 }).innerText())
      .toMatch(/^Rettifica automatica #/);
    await details.getByRole("button", { name: "Apri operazione di origine" }).waitFor();
    await shoot(page, "dettagli-movimento-automatica");
    await details.getByRole("button", { name: "Apri operazione di origine" }).click();
    const cause = shownPage(page);
    await expect
      .poll(() => cause.getByRole("heading", { level: 1 }).innerText())
      .toMatch(/^Scarico ordine da cliente #\d+$/);
    await cause.getByText("Saldo articolo:").first().waitFor();
    // The details module came over the network once for all three windows.
    expect(requests.filter((url) => /InventoryOperationDetails[^/]*\.js/.test(url))).toHaveLength(1);
  });

  it("shows a failed load with its text and loads again on Riprova", async () => {
    await backToMovements();
    await peer.control("fail", { path: DETAILS, message: "Servizio non disponibile" });
    const before = (await calls(peer, DETAILS)).length;
    const details = await openFirstOperation(page, movements);
    const alert = details.getByRole("alert");
    await alert.waitFor();
    expect(await alert.innerText()).toContain("Servizio non disponibile");
    await shoot(page, "dettagli-movimento-errore");
    await alert.getByRole("button", { name: "Riprova" }).click();
    await details.getByText("Saldo articolo:").first().waitFor();
    expect(await details.getByRole("alert").count()).toBe(0);
    expect((await calls(peer, DETAILS)).length).toBe(before + 2);
  });

  it("shows a production as its details to a user who may not see productions", async () => {
    await backToMovements();
    await choose(page, movements, "Tipo movimento", "Carico di produzione");
    const details = await openFirstOperation(page, movements);
    await expect
      .poll(() => details.getByRole("heading", { level: 1 }).innerText())
      .toMatch(/^Produzione #\d+$/);
    await details.getByText("Saldo articolo:").first().waitFor();
  });
});

// A production is shown by its own window to a user who may see productions, and as its details to
// one who may not (the warehouse user above).
describe.skipIf(!peerIsBuilt())("a production's movement as the administrator", () => {
  let peer: RunningPeer;
  let app: AppPage;
  let page: Page;
  let movements: Locator;

  beforeAll(async () => {
    ({ peer, app, page, movements } = await openWaterMovements("admin"));
  });
  afterAll(async () => {
    await app?.close();
    await peer?.stop();
  });

  it("opens the production's window on the document its details name", async () => {
    await choose(page, movements, "Tipo movimento", "Carico di produzione");
    const table = await loadedTable(movements);
    await table.getByRole("button", { name: "Dettagli operazione" }).first().click();
    await shownPage(page, "Produzione effettuata").waitFor();
    const asked = (await calls(peer, DETAILS)).at(-1)?.arguments[0] as { id: number; kind: unknown };
    expect(asked.kind).toEqual({ variant: "Production" });
    const session = await openPeerSession(peer.url, ADMIN.username, ADMIN.password);
    try {
      const details = await api.articoli_main_page.get_inventory_operation_details({
        id: BigInt(asked.id),
        kind: { variant: "Production" },
      });
      expect(details.target_id.variant).toBe("Some");
      const document = details.target_id.variant === "Some" ? details.target_id.value : 0;
      await expect.poll(async () => (await calls(peer, PRODUCTION)).at(-1)?.arguments[0]).toBe(document);
    } finally {
      session.socket.close();
    }
  });
});
