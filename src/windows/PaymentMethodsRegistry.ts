import { placeholderWindow } from "./placeholderWindow";
import { canEditRegistries } from "./registryGuard";

export const PaymentMethodsRegistry = placeholderWindow("Metodi di pagamento", canEditRegistries);
