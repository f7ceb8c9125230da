export { CanvasSettings } from "../modules/settings/CanvasSettings";
