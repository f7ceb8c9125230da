import { placeholderWindow } from "./placeholderWindow";

export const OrdiniAFornitore = placeholderWindow(
  "Ordini a fornitore",
  (p) => p.fornitori.ordini.LIST || p.fornitori.carico.LIST,
);
