export { canEditRegistries } from "../modules/settings/registries";
