export { ArticleCategoriesRegistry } from "../modules/settings/SimpleRegistry";
