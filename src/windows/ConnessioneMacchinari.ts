export {
  ConnessioneMacchinari,
  canOpenConnessioneMacchinari,
} from "../modules/connessione-macchinari/ConnessioneMacchinari";
