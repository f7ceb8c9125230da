import {
  createComputed,
  createMemo,
  createSignal,
  getOwner,
  onCleanup,
  Show,
  untrack,
  type JSX,
} from "solid-js";
import {
  Button,
  IconButton,
  InputText,
  PageSection,
  useFormDataHandler,
  type TableCellContext,
  type TableColumns,
} from "@vantrel/plinthkit";
import { useArticleSearchRows, type ArticleSearchRow } from "../../classification";
import { InputQuantity } from "../../inputs/InputQuantity";
import { focusNext } from "../../inputs/focus";
import { formatMoney } from "../../numbers/number-format";
import { formatQuantity } from "../../numbers/quantity";
import { usePermissions } from "../../remote-services";
import { useArticleSelect } from "../../selects/applicationSelects";
import { VantrelTable } from "../../tables/VantrelTable";
import type { FormKind } from "../../windows/defineAppWindow";
import type { Bill, BillLine } from "./articleFormValue";
import {
  billCost,
  copyBills,
  emptyBillLine,
  lineCost,
  unitCost,
  withoutTrailingLines,
  withTrailingLines,
} from "./articleFormLogic";
import { withContexts } from "./cellContexts";
import { ConfirmedDelete } from "./ConfirmedDelete";

// Keys of the grid's own, so that rows keep their inputs while their content changes.
interface GridLine extends BillLine {
  readonly key: number;
}
interface GridBill extends Omit<Bill, "articoli"> {
  readonly key: number;
  articoli: GridLine[];
}

// Buttons are skipped by Enter; the article select is an input and takes the focus.
const moveFocus = (): void => focusNext((element) => element.tagName !== "BUTTON");

/** The bills of materials of the article, registered with the form as `distinte_base`. */
export function BillsOfMaterials(props: { kind: FormKind; units: ReadonlyMap<number, string> }): JSX.Element {
  const owner = getOwner();
  const p = usePermissions();
  const form = useFormDataHandler();
  const ArticleSelect = useArticleSelect();
  const searchRows = useArticleSearchRows();
  const articles = createMemo(
    () => new Map<number, ArticleSearchRow>((searchRows() ?? []).map((row) => [row[0], row])),
  );
  const editable = (): boolean => props.kind !== "view" && p.articoli.MODIFICA_DISTINTA_BASE;
  const costs = (): boolean => p.articoli.VISUALIZZA_COSTI;
  let nextKey = 0;
  const line = (value: BillLine): GridLine => ({ ...value, key: nextKey++ });
  const [bills, setBills] = createSignal<readonly GridBill[]>([]);

  createComputed(() => {
    if (!editable()) return;
    const current = bills();
    const next = withTrailingLines(current, () => line(emptyBillLine()));
    if (next !== current) setBills(next);
  });

  const read = (): unknown => (editable() ? withoutTrailingLines(bills()) : bills());
  const write = (value: unknown): void => {
    const loaded = Array.isArray(value) ? copyBills(value as Bill[]) : [];
    setBills(loaded.map((bill) => ({ ...bill, key: nextKey++, articoli: bill.articoli.map(line) })));
  };
  createComputed(() => {
    const handler = form();
    if (!handler) return;
    onCleanup(handler.registerInputHandler("distinte_base", () => true, read, write));
  });

  const updateBill = (key: number, change: (bill: GridBill) => GridBill): void =>
    void setBills((all) => all.map((bill) => (bill.key === key ? change(bill) : bill)));
  const updateLine = (billKey: number, lineKey: number, change: (line: GridLine) => GridLine): void =>
    updateBill(billKey, (bill) => ({
      ...bill,
      articoli: bill.articoli.map((entry) => (entry.key === lineKey ? change(entry) : entry)),
    }));

  const articleText = (id: number | null): string => {
    const row = id === null ? undefined : articles().get(id);
    return row ? `${row[1]} - ${row[2]}` : "";
  };

  const lineColumns = (bill: () => GridBill): TableColumns<GridLine> => ({
    qta: {
      title: "QTA",
      align: "right",
      exportData: (row) => row.qta,
      exportKind: "quantity",
      ...(editable()
        ? {
            noPadding: true,
            createCell: (cell: TableCellContext<GridLine>) => (
              <InputQuantity
                tableMode
                aria-label="QTA"
                class="text-end"
                value={cell.row().qta}
                onValueChange={(qta) =>
                  updateLine(bill().key, untrack(cell.row).key, (row) => ({ ...row, qta: qta ?? 0n }))
                }
                onEnter={moveFocus}
              />
            ),
          }
        : { text: (row: GridLine) => formatQuantity(row.qta) }),
    },
    um: {
      title: "UM",
      createCell: (cell) => <>{props.units.get(cell.row().id_unita_di_misura) ?? ""}</>,
      exportData: (row) => props.units.get(row.id_unita_di_misura) ?? "",
    },
    articolo: {
      title: "Articolo",
      exportData: (row) => articleText(row.id_articolo),
      ...(editable()
        ? {
            noPadding: true,
            createCell: (cell: TableCellContext<GridLine>) =>
              ArticleSelect({
                tableMode: true,
                "aria-label": "Articolo",
                get value() {
                  return cell.row().id_articolo;
                },
                onValueChange: (id) => {
                  const unit = id === null ? -1 : (articles().get(id)?.[3] ?? -1);
                  updateLine(bill().key, untrack(cell.row).key, (row) => ({
                    ...row,
                    id_articolo: id,
                    id_unita_di_misura: unit,
                  }));
                  // The select first finishes closing its list.
                  setTimeout(moveFocus, 0);
                },
              }),
          }
        : { createCell: (cell: TableCellContext<GridLine>) => <>{articleText(cell.row().id_articolo)}</> }),
    },
    costoUnitario: {
      title: "Costo unitario",
      align: "right",
      createCell: (cell) => <>{formatMoney(unitCost(articles(), cell.row().id_articolo))}</>,
      exportData: (row) => unitCost(articles(), row.id_articolo),
      exportKind: "money",
    },
    costoTotale: {
      title: "Costo totale",
      align: "right",
      createCell: (cell) => <>{formatMoney(lineCost(articles(), cell.row()))}</>,
      exportData: (row) => lineCost(articles(), row),
      exportKind: "money",
    },
    deleteButton: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => (
        <ConfirmedDelete
          label="Elimina componente"
          title="Elimina componente"
          content="Sei sicuro di voler eliminare questo componente della distinta?"
          confirm={() => {
            const key = untrack(cell.row).key;
            updateBill(bill().key, (entry) => ({
              ...entry,
              articoli: entry.articoli.filter((row) => row.key !== key),
            }));
          }}
        />
      ),
    },
  });

  const Lines = (lineProps: { bill: () => GridBill }): JSX.Element => (
    <div style={{ padding: "16px 24px" }}>
      <VantrelTable<GridLine>
        contained
        sticky
        data={lineProps.bill().articoli}
        exportData={editable() ? lineProps.bill().articoli.slice(0, -1) : lineProps.bill().articoli}
        rowKey={(row) => row.key}
        exportName={`Componenti ${lineProps.bill().descrizione}`}
        columns={lineColumns(lineProps.bill)}
        columnsDisplayProps={[
          { key: "qta", width: "6rem" },
          { key: "um", width: "4rem" },
          { key: "articolo", width: 1, minWidth: "10rem" },
          { key: "costoUnitario", width: "8rem", hidden: !costs() },
          { key: "costoTotale", width: "8rem", hidden: !costs() },
          { key: "deleteButton", width: "3.5rem", hidden: !editable() },
        ]}
      />
    </div>
  );

  const billColumns: TableColumns<GridBill> = {
    nome: {
      title: "Distinta base",
      exportData: (bill) => bill.descrizione,
      createCell: (cell) => (
        <Show when={editable()} fallback={cell.row().descrizione}>
          <InputText
            tableMode
            aria-label="Distinta base"
            value={cell.row().descrizione}
            onValueChange={(descrizione) =>
              updateBill(untrack(cell.row).key, (bill) => ({ ...bill, descrizione }))
            }
            onEnter={moveFocus}
          />
        </Show>
      ),
    },
    costo: {
      title: "Costo unitario distinta",
      align: "right",
      createCell: (cell) => <>{formatMoney(billCost(articles(), cell.row()))}</>,
      exportData: (bill) => billCost(articles(), bill),
      exportKind: "money",
    },
    buttons: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => {
        const open = cell.accordionOpen;
        const label = (): string => (open() ? "Chiudi distinta base" : "Apri distinta base");
        const icon = (): string =>
          editable() ? (open() ? "keyboard_arrow_up" : "edit") : open() ? "visibility_off" : "visibility";
        return (
          <div class="d-flex">
            <Show when={editable()}>
              <ConfirmedDelete
                label="Elimina distinta base"
                title="Elimina distinta base"
                content="Sei sicuro di voler eliminare questa distinta base?"
                confirm={() => {
                  const key = untrack(cell.row).key;
                  setBills((all) => all.filter((bill) => bill.key !== key));
                }}
              />
            </Show>
            <IconButton
              icon={icon()}
              color={editable() && !open() ? "primary" : "text"}
              variant="link"
              aria-label={label()}
              title={label()}
              aria-expanded={open()}
              onClick={() => cell.setAccordionOpen(!open())}
            />
          </div>
        );
      },
    },
  };

  return (
    <>
      <Show when={editable()}>
        <PageSection class="mb-2">
          <Button
            icon="add"
            onClick={() =>
              setBills((all) => [
                ...all,
                { key: nextKey++, id: null, descrizione: "Nuova distinta", articoli: [] },
              ])
            }
          >
            Nuova distinta base
          </Button>
        </PageSection>
      </Show>
      <VantrelTable<GridBill>
        sticky
        data={bills()}
        rowKey={(bill) => bill.key}
        exportName="Distinte base articolo"
        columns={billColumns}
        columnsDisplayProps={[
          { key: "nome", width: 1, minWidth: "10rem" },
          { key: "costo", width: "16rem", hidden: !costs() },
          { key: "buttons", width: editable() ? "7rem" : "3.5rem" },
        ]}
        accordion={(bill) =>
          // The table builds open rows away from this component: they read the page's contexts through it.
          withContexts(owner, () => (
            <Lines bill={() => bills().find((entry) => entry.key === bill.key) ?? bill} />
          ))
        }
      />
    </>
  );
}
