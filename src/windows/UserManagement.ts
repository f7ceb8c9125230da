import { placeholderWindow } from "./placeholderWindow";

export const UserManagement = placeholderWindow(
  "Gestione utenti",
  (p) => p.gestione_utenti.VIEW || p.gestione_utenti.MANAGE,
);
