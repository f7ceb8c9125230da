export { Clienti, canOpenClienti } from "../modules/clienti/Clienti";
