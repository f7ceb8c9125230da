export { RuntimeAgents, canOpenRuntimeAgents } from "../modules/runtime-agents/RuntimeAgents";
