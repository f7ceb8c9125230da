// foundations: theme, notifications, utilities, search, focus
export { loadGlobalStyle } from "./styles/global";
