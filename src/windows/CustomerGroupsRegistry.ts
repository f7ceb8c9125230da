import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const CustomerGroupsRegistry = placeholderWindow("Gruppi clienti", canEditRegistries);
