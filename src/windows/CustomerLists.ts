export { CustomerLists } from "../modules/settings/NamedLists";
