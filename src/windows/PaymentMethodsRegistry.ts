export { PaymentMethodsRegistry } from "../modules/settings/PaymentMethodsRegistry";
