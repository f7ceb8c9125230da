import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const MunicipalitiesRegistry = placeholderWindow("Comuni", canEditRegistries);
