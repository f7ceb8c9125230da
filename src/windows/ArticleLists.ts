export { ArticleLists } from "../modules/settings/NamedLists";
