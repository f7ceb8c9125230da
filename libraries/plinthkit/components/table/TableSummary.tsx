import { For, type Accessor, type JSX } from "solid-js";
import { useFormatters, useMessages } from "../../locales/LocaleProvider";
import { createDeferredValue, type PresentationDelay } from "../../utils/deferred-value";
import { TableHeader, TableMetric } from "./TableHeader";

/** [label, value accessor, unit or group]; the value is a number or an already formatted text. */
export type TableTotal = readonly [label: string, value: Accessor<number | string>, unit?: string | number];

export interface TableSummaryProps {
  count: number;
  totals?: readonly TableTotal[];
  formatTotal?: (value: number) => string;
  /** true for 300 ms, or milliseconds. */
  deferUpdates?: PresentationDelay;
  actions?: JSX.Element;
}

/** The row count in primary emphasis, then one metric per total. */
export function TableSummary(props: TableSummaryProps): JSX.Element {
  const messages = useMessages();
  const formatters = useFormatters();
  const presented = createDeferredValue(
    () => ({
      count: props.count,
      totals: (props.totals ?? []).map(([label, value, unit]) => [label, value(), unit] as const),
    }),
    () => props.deferUpdates ?? false,
  );
  const format = (value: number | string): string =>
    typeof value === "string"
      ? value
      : props.formatTotal
        ? props.formatTotal(value)
        : formatters().number.format(value);
  return (
    <TableHeader actions={props.actions}>
      <TableMetric emphasis="primary" unit={messages.tableExport.rows.toLocaleLowerCase(messages.locale)}>
        {formatters().integer.format(presented.value().count)}
      </TableMetric>
      <For each={presented.value().totals}>
        {([label, value, unit]) => (
          <TableMetric label={`${label}:`} unit={unit === undefined ? undefined : String(unit)}>
            {format(value)}
          </TableMetric>
        )}
      </For>
    </TableHeader>
  );
}
