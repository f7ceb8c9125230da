import { placeholderWindow } from "./placeholderWindow";

export const Clienti = placeholderWindow("Clienti", (p) => p.clienti.LIST);
