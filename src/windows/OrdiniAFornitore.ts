export { OrdiniAFornitore, canOpenOrdiniAFornitore } from "../modules/ordini-a-fornitore/OrdiniAFornitore";
