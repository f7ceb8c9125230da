export { LocationsRegistry } from "../modules/settings/SimpleRegistry";
