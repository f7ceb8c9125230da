import { placeholderWindow } from "./placeholderWindow";

// Every logged-in user may open the own account page.
export const UserSettings = placeholderWindow("Impostazioni utente");
