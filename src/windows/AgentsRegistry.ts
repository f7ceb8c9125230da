export { AgentsRegistry } from "../modules/settings/AgentsRegistry";
