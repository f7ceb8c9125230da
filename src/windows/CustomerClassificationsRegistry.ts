import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const CustomerClassificationsRegistry = placeholderWindow(
  "Classificazione clienti",
  canEditRegistries,
);
