export { Fornitori, canOpenFornitori } from "../modules/fornitori/Fornitori";
