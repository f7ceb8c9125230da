import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const LocationsRegistry = placeholderWindow("Ubicazioni", canEditRegistries);
