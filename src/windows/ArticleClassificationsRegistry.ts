export { ArticleClassificationsRegistry } from "../modules/settings/TreeRegistry";
