export { CustomerClassificationsRegistry } from "../modules/settings/TreeRegistry";
