export { CommercialCategories } from "../modules/settings/CommercialCategories";
