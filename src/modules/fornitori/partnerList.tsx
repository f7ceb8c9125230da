import { getOwner, type Accessor, type JSX } from "solid-js";
import {
  Button,
  Card,
  Page,
  PageActions,
  PageSection,
  useWindowManager,
  type TableColumn,
  type WindowBuilder,
} from "@vantrel/plinthkit";
import { withContexts } from "../../tables/cellContexts";
import { VantrelVirtualTable, type VantrelVirtualTableProps } from "../../tables/VantrelVirtualTable";

/** A list column sorted and resized by the user. */
export const sorted = { sortable: true, resizable: true } as const;

/** The row buttons' column of a registry list; its cells live in the page's contexts. */
export function usePartnerActionsColumn<T>(render: (row: Accessor<T>) => JSX.Element): TableColumn<T> {
  const owner = getOwner();
  return {
    title: "",
    noPadding: true,
    exportData: false,
    createCell: (cell) => withContexts(owner, () => render(cell.row)),
  };
}

/** The page of a registry list (suppliers, customers): its "new" button, its filter card and its table. */
export function PartnerListPage<T>(props: {
  readonly title: string;
  readonly newLabel: string;
  readonly newWindow: WindowBuilder<undefined>;
  readonly canInsert: boolean;
  /** The filters, a grid row's columns. */
  readonly filters: JSX.Element;
  readonly table: VantrelVirtualTableProps<T>;
}): JSX.Element {
  const manager = useWindowManager();
  return (
    <Page>
      <h1 class="visually-hidden">{props.title}</h1>
      <PageActions>
        <Button
          icon="add"
          disabled={!props.canInsert}
          onMouseEnter={() => manager.runPrefetch(props.newWindow)}
          onClick={() => manager.open(props.newWindow)}
        >
          {props.newLabel}
        </Button>
      </PageActions>
      <PageSection>
        <Card>
          <div class="row" style={{ "margin-top": "-1rem" }}>
            {props.filters}
          </div>
        </Card>
      </PageSection>
      <VantrelVirtualTable<T> sticky {...props.table} />
    </Page>
  );
}
