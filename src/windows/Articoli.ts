import { placeholderWindow } from "./placeholderWindow";

export const Articoli = placeholderWindow("Articoli", (p) => p.articoli.LIST);
