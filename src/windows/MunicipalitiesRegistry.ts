export { MunicipalitiesRegistry } from "../modules/settings/MunicipalitiesRegistry";
