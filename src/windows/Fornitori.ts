import { placeholderWindow } from "./placeholderWindow";

export const Fornitori = placeholderWindow("Fornitori", (p) => p.fornitori.LIST);
