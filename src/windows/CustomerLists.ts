import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const CustomerLists = placeholderWindow("Liste clienti", canEditRegistries);
