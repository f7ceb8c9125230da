import type { JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { createAction } from "../../utils/action";
import { Menu, MenuTrigger } from "../menus/Menu";
import { MenuContent } from "../menus/MenuContent";
import { MenuItem } from "../menus/MenuItem";
import { TableSummary, type TableSummaryProps } from "./TableSummary";

/** One export per format, each run to its end under the given signal. */
export interface ExportCallbacks {
  readonly xlsx: (signal: AbortSignal) => Promise<void>;
  readonly pdf: (signal: AbortSignal) => Promise<void>;
}

export interface TableExportBarProps extends Omit<TableSummaryProps, "actions"> {
  exportCallbacks?: ExportCallbacks;
  /** Replaces the menu entries. */
  actions?: JSX.Element;
}

/** The summary with the export menu. */
export function TableExportBar(props: TableExportBarProps): JSX.Element {
  return (
    <TableSummary
      count={props.count}
      totals={props.totals}
      formatTotal={props.formatTotal}
      deferUpdates={props.deferUpdates}
      actions={
        props.actions ??
        (props.exportCallbacks ? <ExportMenu callbacks={props.exportCallbacks} /> : undefined)
      }
    />
  );
}

// Failures that nobody presented must not vanish: they go to the page's error reporting.
function reportUnpresented(error: unknown): true {
  if (typeof globalThis.reportError === "function") globalThis.reportError(error);
  else
    setTimeout(() => {
      throw error;
    });
  return true;
}

function ExportMenu(props: { callbacks: ExportCallbacks }): JSX.Element {
  const messages = useMessages();
  // Each entry is its own action: a second choice while one export runs joins it.
  const xlsx = createAction({ run: (signal) => props.callbacks.xlsx(signal), onError: reportUnpresented });
  const pdf = createAction({ run: (signal) => props.callbacks.pdf(signal), onError: reportUnpresented });
  return (
    <Menu>
      <MenuTrigger
        icon="ios_share"
        size="small"
        forceEmpty
        aria-label={messages.tableExport.export}
        title={messages.tableExport.export}
      />
      <MenuContent aria-label={messages.tableExport.export}>
        <MenuItem icon="table_view" action={xlsx}>
          {messages.tableExport.xlsx}
        </MenuItem>
        <MenuItem icon="picture_as_pdf" action={pdf}>
          {messages.tableExport.pdf}
        </MenuItem>
      </MenuContent>
    </Menu>
  );
}
