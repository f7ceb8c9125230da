export { OrdiniDaCliente, canOpenOrdiniDaCliente } from "../modules/ordini-da-cliente/OrdiniDaCliente";
