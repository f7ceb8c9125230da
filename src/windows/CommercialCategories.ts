import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const CommercialCategories = placeholderWindow("Categorie commerciali articoli", canEditRegistries);
