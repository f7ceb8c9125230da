import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const AgentsRegistry = placeholderWindow("Agenti", canEditRegistries);
