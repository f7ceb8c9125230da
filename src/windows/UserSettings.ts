export { UserSettings } from "../modules/settings/UserSettings";
