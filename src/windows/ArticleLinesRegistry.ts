import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const ArticleLinesRegistry = placeholderWindow("Linee articoli", canEditRegistries);
