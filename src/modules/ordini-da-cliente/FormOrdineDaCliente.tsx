import type { JSX } from "solid-js";
import type { PermissionTree } from "../../tavix-api/permissionCatalog";
import { defineAppWindow, PendingPage, type WindowPageProps } from "../../windows/defineAppWindow";
import { argument, optional, type WindowArguments } from "../../windows/windowArguments";

/** The four windows of the order form: validating a pending order is an insert too. */
export type OrderFormWindow = "insert" | "validate" | "update" | "view";

const TITLES: Readonly<Record<OrderFormWindow, string>> = {
  insert: "Nuovo ordine da cliente",
  validate: "Convalida ordine da cliente",
  update: "Modifica ordine da cliente",
  view: "Visualizza ordine da cliente",
};

const newOrderArgs = {
  /** The order whose data the new one copies. */
  idOrdineCopy: optional(argument.id),
  /** The pending order that the new one validates. */
  idOrdineDaConvalidare: optional(argument.id),
};
const validationArgs = { idOrdineDaConvalidare: argument.id };
const orderArgs = { idOrdine: argument.id };

type NewOrderArgs = WindowArguments<typeof newOrderArgs>;
export type FormOrdineDaClienteArgs = NewOrderArgs | WindowArguments<typeof orderArgs>;

// One form serves the four windows; which one comes with the definition.
function FormOrdineDaClientePage(
  props: WindowPageProps<
    FormOrdineDaClienteArgs | undefined,
    { kind: "insert" | "update" | "view"; window: OrderFormWindow }
  >,
): JSX.Element {
  return <PendingPage title={TITLES[props.window]} />;
}

const canRead = (p: PermissionTree): boolean => p.clienti.ordini.FORM_GET_DATA;

/** Inserting needs its flag; starting from another order also needs to read that order. */
const canInsertFrom = (p: PermissionTree, args: NewOrderArgs | undefined): boolean =>
  p.clienti.ordini.FORM_INSERT &&
  (args?.idOrdineCopy === undefined && args?.idOrdineDaConvalidare === undefined ? true : canRead(p));

export const NuovoOrdineDaCliente = defineAppWindow({
  title: TITLES.insert,
  guard: canInsertFrom,
  args: newOrderArgs,
  page: FormOrdineDaClientePage,
  defaultProps: { kind: "insert" as const, window: "insert" as OrderFormWindow },
});

export const ConvalidaOrdineDaCliente = defineAppWindow({
  title: TITLES.validate,
  guard: canInsertFrom,
  args: validationArgs,
  page: FormOrdineDaClientePage,
  defaultProps: { kind: "insert" as const, window: "validate" as OrderFormWindow },
});

export const ModificaOrdineDaCliente = defineAppWindow({
  title: TITLES.update,
  guard: (p) => canRead(p) && p.clienti.ordini.FORM_UPDATE,
  args: orderArgs,
  page: FormOrdineDaClientePage,
  defaultProps: { kind: "update" as const, window: "update" as OrderFormWindow },
});

export const VisualizzaOrdineDaCliente = defineAppWindow({
  title: TITLES.view,
  guard: canRead,
  args: orderArgs,
  page: FormOrdineDaClientePage,
  defaultProps: { kind: "view" as const, window: "view" as OrderFormWindow },
});
