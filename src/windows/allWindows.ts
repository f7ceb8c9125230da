import type { WindowBuilder } from "@vantrel/plinthkit";
import * as ArticleMachineConfiguration from "../modules/articoli/ArticleMachineConfiguration";
import * as Articoli from "../modules/articoli/Articoli";
import * as FormArticolo from "../modules/articoli/FormArticolo";
import * as InventoryOperationDetails from "../modules/articoli/InventoryOperationDetails";
import * as MovimentiDiMagazzino from "../modules/articoli/MovimentiDiMagazzino";
import * as RettificaGiacenza from "../modules/articoli/RettificaGiacenza";
import * as RettificaGiacenzaDaFile from "../modules/articoli/RettificaGiacenzaDaFile";
import * as UtilizzoNelleDistinteBase from "../modules/articoli/UtilizzoNelleDistinteBase";
import * as Clienti from "../modules/clienti/Clienti";
import * as FormCliente from "../modules/clienti/FormCliente";
import * as ConnessioneMacchinari from "../modules/connessione-macchinari/ConnessioneMacchinari";
import * as MachineDetails from "../modules/connessione-macchinari/MachineDetails";
import * as PlantMachines from "../modules/connessione-macchinari/PlantMachines";
import * as FormFornitore from "../modules/fornitori/FormFornitore";
import * as Fornitori from "../modules/fornitori/Fornitori";
import * as FormCaricoOrdineAFornitore from "../modules/ordini-a-fornitore/FormCaricoOrdineAFornitore";
import * as FormOrdineAFornitore from "../modules/ordini-a-fornitore/FormOrdineAFornitore";
import * as OrdiniAFornitore from "../modules/ordini-a-fornitore/OrdiniAFornitore";
import * as FormOrdineDaCliente from "../modules/ordini-da-cliente/FormOrdineDaCliente";
import * as FormScaricoOrdineDaCliente from "../modules/ordini-da-cliente/FormScaricoOrdineDaCliente";
import * as OrdiniDaCliente from "../modules/ordini-da-cliente/OrdiniDaCliente";
import * as ControlloQualita from "../modules/produzione/ControlloQualita";
import * as DistintaBaseProduzione from "../modules/produzione/DistintaBaseProduzione";
import * as OrdineDiProduzione from "../modules/produzione/OrdineDiProduzione";
import * as Produzione from "../modules/produzione/Produzione";
import * as VisualizzaProduzioneEffettuata from "../modules/produzione/VisualizzaProduzioneEffettuata";
import * as AgentSettings from "../modules/runtime-agents/AgentSettings";
import * as CriticalLogs from "../modules/runtime-agents/CriticalLogs";
import * as PlantAutomation from "../modules/runtime-agents/PlantAutomation";
import * as RuntimeAgents from "../modules/runtime-agents/RuntimeAgents";
import * as ScriptViews from "../modules/runtime-agents/ScriptViews";
import * as AgentsRegistry from "../modules/settings/AgentsRegistry";
import * as CanvasSettings from "../modules/settings/CanvasSettings";
import * as CommercialCategories from "../modules/settings/CommercialCategories";
import * as MunicipalitiesRegistry from "../modules/settings/MunicipalitiesRegistry";
import * as NamedLists from "../modules/settings/NamedLists";
import * as PaymentMethodsRegistry from "../modules/settings/PaymentMethodsRegistry";
import * as SimpleRegistry from "../modules/settings/SimpleRegistry";
import * as TreeRegistry from "../modules/settings/TreeRegistry";
import * as UserManagement from "../modules/settings/UserManagement";
import * as UserSettings from "../modules/settings/UserSettings";
import * as Inventario from "../modules/statistiche/Inventario";
import { describeWindow, type WindowDescription } from "./defineAppWindow";

/** The modules that define windows, by path under src/modules. */
const WINDOW_MODULES: Readonly<Record<string, Readonly<Record<string, unknown>>>> = {
  "articoli/Articoli": Articoli,
  "articoli/FormArticolo": FormArticolo,
  "articoli/RettificaGiacenza": RettificaGiacenza,
  "articoli/RettificaGiacenzaDaFile": RettificaGiacenzaDaFile,
  "articoli/MovimentiDiMagazzino": MovimentiDiMagazzino,
  "articoli/InventoryOperationDetails": InventoryOperationDetails,
  "articoli/UtilizzoNelleDistinteBase": UtilizzoNelleDistinteBase,
  "articoli/ArticleMachineConfiguration": ArticleMachineConfiguration,
  "statistiche/Inventario": Inventario,
  "fornitori/Fornitori": Fornitori,
  "fornitori/FormFornitore": FormFornitore,
  "clienti/Clienti": Clienti,
  "clienti/FormCliente": FormCliente,
  "ordini-a-fornitore/OrdiniAFornitore": OrdiniAFornitore,
  "ordini-a-fornitore/FormOrdineAFornitore": FormOrdineAFornitore,
  "ordini-a-fornitore/FormCaricoOrdineAFornitore": FormCaricoOrdineAFornitore,
  "ordini-da-cliente/OrdiniDaCliente": OrdiniDaCliente,
  "ordini-da-cliente/FormOrdineDaCliente": FormOrdineDaCliente,
  "ordini-da-cliente/FormScaricoOrdineDaCliente": FormScaricoOrdineDaCliente,
  "produzione/Produzione": Produzione,
  "produzione/OrdineDiProduzione": OrdineDiProduzione,
  "produzione/DistintaBaseProduzione": DistintaBaseProduzione,
  "produzione/ControlloQualita": ControlloQualita,
  "produzione/VisualizzaProduzioneEffettuata": VisualizzaProduzioneEffettuata,
  "connessione-macchinari/ConnessioneMacchinari": ConnessioneMacchinari,
  "connessione-macchinari/PlantMachines": PlantMachines,
  "connessione-macchinari/MachineDetails": MachineDetails,
  "runtime-agents/RuntimeAgents": RuntimeAgents,
  "runtime-agents/AgentSettings": AgentSettings,
  "runtime-agents/CriticalLogs": CriticalLogs,
  "runtime-agents/PlantAutomation": PlantAutomation,
  "runtime-agents/ScriptViews": ScriptViews,
  "settings/SimpleRegistry": SimpleRegistry,
  "settings/TreeRegistry": TreeRegistry,
  "settings/MunicipalitiesRegistry": MunicipalitiesRegistry,
  "settings/AgentsRegistry": AgentsRegistry,
  "settings/PaymentMethodsRegistry": PaymentMethodsRegistry,
  "settings/CommercialCategories": CommercialCategories,
  "settings/NamedLists": NamedLists,
  "settings/CanvasSettings": CanvasSettings,
  "settings/UserManagement": UserManagement,
  "settings/UserSettings": UserSettings,
};

export interface CatalogWindow {
  /** The module path under src/modules and the export's name. */
  readonly module: string;
  readonly name: string;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- windows of every argument shape
  readonly builder: WindowBuilder<any>;
  readonly description: WindowDescription;
}

/** Every window the modules define, found among their exports, in module order. */
export const ALL_WINDOWS: readonly CatalogWindow[] = Object.freeze(
  Object.entries(WINDOW_MODULES).flatMap(([module, exports]) =>
    Object.entries(exports).flatMap(([name, value]) => {
      const description =
        typeof value === "object" && value !== null
          ? describeWindow(value as WindowBuilder<unknown>)
          : undefined;
      return description
        ? [Object.freeze({ module, name, builder: value as WindowBuilder<unknown>, description })]
        : [];
    }),
  ),
);
