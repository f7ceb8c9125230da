import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const ArticleCategoriesRegistry = placeholderWindow("Categorie articoli", canEditRegistries);
