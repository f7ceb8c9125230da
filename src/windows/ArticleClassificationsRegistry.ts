import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const ArticleClassificationsRegistry = placeholderWindow(
  "Classificazione articoli",
  canEditRegistries,
);
