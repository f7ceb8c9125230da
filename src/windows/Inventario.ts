export { Inventario, canOpenInventario } from "../modules/statistiche/Inventario";
