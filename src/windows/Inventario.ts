import { placeholderWindow } from "./placeholderWindow";

export const Inventario = placeholderWindow("Inventario", (p) => p.statistiche.VIEW);
