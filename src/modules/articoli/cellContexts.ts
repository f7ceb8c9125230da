// The helper moved to the tables, where every list with row actions finds it.
export { withContexts } from "../../tables/cellContexts";
