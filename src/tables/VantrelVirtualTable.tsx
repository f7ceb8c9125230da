import { createMemo, Show, splitProps, type Accessor, type JSX } from "solid-js";
import {
  PageSection,
  TableExportBar,
  VirtualTable,
  type ExportCallbacks,
  type VirtualTableProps,
  type VirtualTableSource,
} from "@vantrel/plinthkit";
import { formatNumber } from "../numbers/number-format";
import type { TableTotalEntry } from "./table-totals";

export interface VantrelVirtualTableProps<T> extends Omit<
  VirtualTableProps<T>,
  "source" | "dataReader" | "loading"
> {
  /** Usually the first element of `useTableStream`; null while loading. */
  source: Accessor<VirtualTableSource<T> | null>;
  exportCallbacks?: ExportCallbacks;
  totals?: readonly TableTotalEntry[];
}

export const EMPTY_VIEW_MESSAGE = "The empty Vantrel table view has no rows";

const emptyRows = Object.freeze({
  length: 0,
  get(): never {
    throw new RangeError(EMPTY_VIEW_MESSAGE);
  },
  *[Symbol.iterator](): Iterator<never> {},
});

/** The source shown before any stream has opened. */
export const emptySource: VirtualTableSource<never> = Object.freeze({
  initialPage: Object.freeze({ count: 0, rows: emptyRows }),
  pageSize: 1,
  loadPage: () => emptyRows,
});

/** A server table stream shown in a virtual table, with its summary and export bar. */
export function VantrelVirtualTable<T>(props: VantrelVirtualTableProps<T>): JSX.Element {
  const [own, tableProps] = splitProps(props, ["source", "exportCallbacks", "totals"]);
  // The last source stays on screen while a new stream opens.
  const kept = createMemo<VirtualTableSource<T> | null>((previous) => own.source() ?? previous, null);
  const shown = createMemo(() => props.columnsDisplayProps.filter((entry) => !entry.hidden));
  return (
    <>
      <Show when={own.exportCallbacks}>
        {(callbacks) => (
          <PageSection>
            <TableExportBar
              count={kept()?.initialPage.count ?? 0}
              totals={own.totals}
              formatTotal={(value) => formatNumber.format(value)}
              exportCallbacks={callbacks()}
            />
          </PageSection>
        )}
      </Show>
      <PageSection allowHorizontalScrolling>
        <VirtualTable<T>
          {...tableProps}
          columnsDisplayProps={shown()}
          source={kept() ?? (emptySource as VirtualTableSource<T>)}
          loading={own.source() === null}
        />
      </PageSection>
    </>
  );
}
