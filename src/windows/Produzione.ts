export { Produzione, canOpenProduzione } from "../modules/produzione/Produzione";
