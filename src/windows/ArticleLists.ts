import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const ArticleLists = placeholderWindow("Liste articoli", canEditRegistries);
