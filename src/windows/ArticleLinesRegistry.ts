export { ArticleLinesRegistry } from "../modules/settings/SimpleRegistry";
