import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const CanvasSettings = placeholderWindow("Canvas", canEditRegistries);
