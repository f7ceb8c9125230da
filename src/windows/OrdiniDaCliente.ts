import { placeholderWindow } from "./placeholderWindow";

export const OrdiniDaCliente = placeholderWindow(
  "Ordini da cliente",
  (p) => p.clienti.ordini.LIST || p.clienti.scarico.LIST,
);
