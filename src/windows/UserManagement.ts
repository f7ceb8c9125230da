export { UserManagement, canOpenUserManagement } from "../modules/settings/UserManagement";
