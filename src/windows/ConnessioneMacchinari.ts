import { anyFlag, placeholderWindow } from "./placeholderWindow";

export const ConnessioneMacchinari = placeholderWindow("Connessione macchinari", (p) => anyFlag(p.impianti));
