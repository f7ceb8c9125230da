import { placeholderWindow } from "./placeholderWindow";

export const Produzione = placeholderWindow("Produzione", (p) => p.produzione.LIST);
