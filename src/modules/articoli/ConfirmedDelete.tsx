// The confirmed delete button lives with the other row actions; this path stays for the areas that import it.
export { ConfirmedDelete } from "../../tables/rowActions";
