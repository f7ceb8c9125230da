// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createRoot, type JSX } from "solid-js";
import type { WindowBuilder, WindowManagerObject } from "@vantrel/plinthkit";
import { PERMISSION_DENIED_TEXT } from "../../remote-services";
import { createSessionState, SessionContext } from "../../remote-services/sessionContext";
import { createPermissionCatalog, type PermissionTree } from "../../tavix-api/permissionCatalog";
import type { UserSession } from "../../tavix/openSession";
import { stubLayoutApis } from "../../__tests__/dom-stubs";
import { AgentsRegistry } from "../AgentsRegistry";
import { ArticleCategoriesRegistry } from "../ArticleCategoriesRegistry";
import { ArticleClassificationsRegistry } from "../ArticleClassificationsRegistry";
import { ArticleLinesRegistry } from "../ArticleLinesRegistry";
import { ArticleLists } from "../ArticleLists";
import { Articoli } from "../Articoli";
import { CanvasSettings } from "../CanvasSettings";
import { Clienti } from "../Clienti";
import { CommercialCategories } from "../CommercialCategories";
import { ConnessioneMacchinari } from "../ConnessioneMacchinari";
import { CustomerClassificationsRegistry } from "../CustomerClassificationsRegistry";
import { CustomerGroupsRegistry } from "../CustomerGroupsRegistry";
import { CustomerLists } from "../CustomerLists";
import { Fornitori } from "../Fornitori";
import { Inventario } from "../Inventario";
import { LocationsRegistry } from "../LocationsRegistry";
import { MunicipalitiesRegistry } from "../MunicipalitiesRegistry";
import { OrdiniAFornitore } from "../OrdiniAFornitore";
import { OrdiniDaCliente } from "../OrdiniDaCliente";
import { PaymentMethodsRegistry } from "../PaymentMethodsRegistry";
import { Produzione } from "../Produzione";
import { RuntimeAgents } from "../RuntimeAgents";
import { UserManagement } from "../UserManagement";
import { UserSettings } from "../UserSettings";

beforeAll(stubLayoutApis);
afterEach(cleanup);

type Grant = ((tree: PermissionTree) => void) | null;
const anagrafiche: Grant = (p) => (p.impostazioni.ANAGRAFICHE = true);

const WINDOWS: [string, WindowBuilder<undefined>, Grant][] = [
  ["Articoli", Articoli, (p) => (p.articoli.LIST = true)],
  ["Fornitori", Fornitori, (p) => (p.fornitori.LIST = true)],
  ["Ordini a fornitore", OrdiniAFornitore, (p) => (p.fornitori.carico.LIST = true)],
  ["Produzione", Produzione, (p) => (p.produzione.LIST = true)],
  ["Clienti", Clienti, (p) => (p.clienti.LIST = true)],
  ["Ordini da cliente", OrdiniDaCliente, (p) => (p.clienti.scarico.LIST = true)],
  ["Connessione macchinari", ConnessioneMacchinari, (p) => (p.impianti.ALLARMI_VIEW = true)],
  ["Inventario", Inventario, (p) => (p.statistiche.VIEW = true)],
  ["Remote agents", RuntimeAgents, (p) => (p.runtime_agents.CRITICAL_LOG_VIEW = true)],
  ["Comuni", MunicipalitiesRegistry, anagrafiche],
  ["Agenti", AgentsRegistry, anagrafiche],
  ["Metodi di pagamento", PaymentMethodsRegistry, anagrafiche],
  ["Ubicazioni", LocationsRegistry, anagrafiche],
  ["Gruppi clienti", CustomerGroupsRegistry, anagrafiche],
  ["Classificazione clienti", CustomerClassificationsRegistry, anagrafiche],
  ["Classificazione articoli", ArticleClassificationsRegistry, anagrafiche],
  ["Categorie commerciali articoli", CommercialCategories, anagrafiche],
  ["Categorie articoli", ArticleCategoriesRegistry, anagrafiche],
  ["Linee articoli", ArticleLinesRegistry, anagrafiche],
  ["Liste clienti", CustomerLists, anagrafiche],
  ["Liste articoli", ArticleLists, anagrafiche],
  ["Canvas", CanvasSettings, anagrafiche],
  ["Gestione utenti", UserManagement, (p) => (p.gestione_utenti.VIEW = true)],
];

function show(builder: WindowBuilder<undefined>, grant: Grant, logout = () => undefined): void {
  const state = createRoot(() => createSessionState(logout));
  const permissions = createPermissionCatalog();
  grant?.(permissions);
  state.replace({ id: 1, username: "u", permissions, wire: {} as UserSession["wire"] });
  const instance = builder.getNewInstance(undefined, {} as WindowManagerObject, null);
  render(() => (
    <SessionContext.Provider value={state.context}>
      {instance.element() as JSX.Element}
    </SessionContext.Provider>
  ));
}

describe("the placeholder windows", () => {
  it.each(WINDOWS)("%s shows its title with its permission and refuses without", (title, builder, grant) => {
    show(builder, grant);
    expect(screen.getByRole("heading").textContent).toBe(title);
    cleanup();
    show(builder, null);
    expect(screen.getByRole("status").textContent).toBe(PERMISSION_DENIED_TEXT);
    expect(screen.queryByRole("heading")).toBeNull();
  });

  it("opens the account page for any user, and its button logs out", () => {
    const logout = vi.fn();
    show(UserSettings, null, logout);
    expect(screen.getByRole("heading").textContent).toBe("Il tuo account");
    fireEvent.click(screen.getByRole("button", { name: /Esci/ }));
    expect(logout).toHaveBeenCalledTimes(1);
  });
});
