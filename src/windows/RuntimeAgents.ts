import { anyFlag, placeholderWindow } from "./placeholderWindow";

export const RuntimeAgents = placeholderWindow("Remote agents", (p) => anyFlag(p.runtime_agents));
