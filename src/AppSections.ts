import { accountEntry, type SectionEntry } from "@vantrel/plinthkit";
import { sectionIcons, settingsIconUrl, type SectionIconPair } from "./assets/sectionIcons";
import type { PermissionTree } from "./tavix-api/permissionCatalog";
import { AgentsRegistry } from "./windows/AgentsRegistry";
import { ArticleCategoriesRegistry } from "./windows/ArticleCategoriesRegistry";
import { ArticleClassificationsRegistry } from "./windows/ArticleClassificationsRegistry";
import { ArticleLinesRegistry } from "./windows/ArticleLinesRegistry";
import { ArticleLists } from "./windows/ArticleLists";
import { canOpenArticoli, Articoli } from "./windows/Articoli";
import { CanvasSettings } from "./windows/CanvasSettings";
import { canOpenClienti, Clienti } from "./windows/Clienti";
import { CommercialCategories } from "./windows/CommercialCategories";
import { canOpenConnessioneMacchinari, ConnessioneMacchinari } from "./windows/ConnessioneMacchinari";
import { CustomerClassificationsRegistry } from "./windows/CustomerClassificationsRegistry";
import { CustomerGroupsRegistry } from "./windows/CustomerGroupsRegistry";
import { CustomerLists } from "./windows/CustomerLists";
import { canOpenFornitori, Fornitori } from "./windows/Fornitori";
import { canOpenInventario, Inventario } from "./windows/Inventario";
import { LocationsRegistry } from "./windows/LocationsRegistry";
import { MunicipalitiesRegistry } from "./windows/MunicipalitiesRegistry";
import { canOpenOrdiniAFornitore, OrdiniAFornitore } from "./windows/OrdiniAFornitore";
import { canOpenOrdiniDaCliente, OrdiniDaCliente } from "./windows/OrdiniDaCliente";
import { PaymentMethodsRegistry } from "./windows/PaymentMethodsRegistry";
import { canEditRegistries } from "./windows/registryGuard";
import { canOpenProduzione, Produzione } from "./windows/Produzione";
import { canOpenRuntimeAgents, RuntimeAgents } from "./windows/RuntimeAgents";
import { canOpenUserManagement, UserManagement } from "./windows/UserManagement";
import { UserSettings } from "./windows/UserSettings";

type Offered = (permissions: PermissionTree) => boolean;

const icons = (pair: SectionIconPair) => ({ iconSelected: pair.selected, iconNotSelected: pair.notSelected });

const page = (title: string, windowBuilder: SectionEntry["windowBuilder"], pair: SectionIconPair) =>
  Object.freeze<SectionEntry>({ type: "page", title, windowBuilder, ...icons(pair) });

/** The sidebar's sections in menu order, each with the condition under which it is offered. */
const SECTIONS: readonly (readonly [SectionEntry, Offered])[] = (
  [
    [page("Articoli", Articoli, sectionIcons.articoli), canOpenArticoli],
    [page("Fornitori", Fornitori, sectionIcons.fornitori), canOpenFornitori],
    [page("Ordini a fornitore", OrdiniAFornitore, sectionIcons.ordiniAFornitore), canOpenOrdiniAFornitore],
    [page("Produzione", Produzione, sectionIcons.produzione), canOpenProduzione],
    [page("Clienti", Clienti, sectionIcons.clienti), canOpenClienti],
    [page("Ordini da cliente", OrdiniDaCliente, sectionIcons.ordiniDaCliente), canOpenOrdiniDaCliente],
    [
      page("Connessione macchinari", ConnessioneMacchinari, sectionIcons.macchinari),
      canOpenConnessioneMacchinari,
    ],
    [
      Object.freeze<SectionEntry>({
        type: "submenu",
        title: "Statistiche",
        description: "Inventario e report",
        ...icons(sectionIcons.statistiche),
        items: Object.freeze([
          Object.freeze<SectionEntry>({
            ...page("Inventario", Inventario, sectionIcons.statistiche),
            description: "Giacenze storiche per lotto",
          }),
        ]),
      }),
      canOpenInventario,
    ],
  ] satisfies (readonly [SectionEntry, Offered])[]
).map(([entry, offered]) => [withIconColor(entry), offered] as const);

const settingsIcon = { iconSelected: settingsIconUrl, iconNotSelected: settingsIconUrl };

const registry = (title: string, windowBuilder: SectionEntry["windowBuilder"]) =>
  Object.freeze<SectionEntry>({ type: "page", title, windowBuilder, ...settingsIcon });

/** The registries of the "Anagrafiche" menu, in menu order. */
const REGISTRIES: readonly SectionEntry[] = [
  registry("Comuni", MunicipalitiesRegistry),
  registry("Agenti", AgentsRegistry),
  registry("Metodi di pagamento", PaymentMethodsRegistry),
  registry("Ubicazioni", LocationsRegistry),
  registry("Gruppi clienti", CustomerGroupsRegistry),
  registry("Classificazione clienti", CustomerClassificationsRegistry),
  registry("Classificazione articoli", ArticleClassificationsRegistry),
  registry("Categorie commerciali articoli", CommercialCategories),
  registry("Categorie articoli", ArticleCategoriesRegistry),
  registry("Linee articoli", ArticleLinesRegistry),
  registry("Liste clienti", CustomerLists),
  registry("Liste articoli", ArticleLists),
  registry("Canvas", CanvasSettings),
].map(withIconColor);
const USER_MANAGEMENT = withIconColor(registry("Gestione utenti", UserManagement));

/** "image" for round icons, whose pictures keep their colours; square icons are masks in the theme's colour. */
export function withIconColor(entry: SectionEntry): SectionEntry {
  return Object.freeze({
    ...entry,
    iconColor: entry.iconShape === "circle" ? "image" : "theme",
    ...(entry.items ? { items: Object.freeze(entry.items.map(withIconColor)) } : {}),
  });
}

/** The sections the permissions offer, in menu order. */
export function appSections(permissions: PermissionTree): SectionEntry[] {
  return SECTIONS.filter(([, offered]) => offered(permissions)).map(([entry]) => entry);
}

export interface AccountIdentity {
  readonly fullName?: string | undefined;
  readonly username?: string | undefined;
  readonly avatarUrl: string;
}

/** The account entry of the sidebar footer, with the items the permissions allow. */
export function appAccountEntry(permissions: PermissionTree, identity: AccountIdentity): SectionEntry {
  const registries = canEditRegistries(permissions) ? [...REGISTRIES] : [];
  if (canOpenUserManagement(permissions)) registries.push(USER_MANAGEMENT);
  return withIconColor(
    accountEntry({
      ...identity,
      userSettings: UserSettings,
      remoteAgents: canOpenRuntimeAgents(permissions) ? RuntimeAgents : undefined,
      registries,
      itemIcon: settingsIconUrl,
    }),
  );
}
