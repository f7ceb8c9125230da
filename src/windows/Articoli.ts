export { Articoli, canOpenArticoli } from "../modules/articoli/Articoli";
