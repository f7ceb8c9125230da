export { CustomerGroupsRegistry } from "../modules/settings/TreeRegistry";
