import type { Accessor, JSX } from "solid-js";
import { IconButton, type ButtonColor } from "@vantrel/plinthkit";
import { ConfirmedDelete, createRowAtOpen } from "../../tables/rowActions";

/** A row's icon button, named by its label. */
export function RowAction(props: {
  readonly icon: string;
  readonly label: string;
  readonly color?: ButtonColor;
  readonly onClick: () => void;
}): JSX.Element {
  return (
    <IconButton
      icon={props.icon}
      color={props.color ?? "primary"}
      variant="link"
      aria-label={props.label}
      title={props.label}
      onClick={() => props.onClick()}
    />
  );
}

/**
 * A row's delete button behind a confirmation titled by its label, asking about the row's name. The list
 * reuses a row's element for another row when it is read again: the confirmation names and deletes the
 * row it was opened for.
 */
export function RowDelete<T>(props: {
  readonly label: string;
  readonly row: Accessor<T>;
  readonly name: (row: T) => string;
  readonly confirm: (row: T) => unknown;
}): JSX.Element {
  const target = createRowAtOpen(() => props.row());
  return (
    <ConfirmedDelete
      label={props.label}
      title={props.label}
      content={`Eliminare “${props.name(target.row())}”?`}
      confirm={() => props.confirm(target.row())}
      onOpen={target.open}
    />
  );
}

/** How many items share each key. */
export function countBy<T>(items: readonly T[], key: (item: T) => number): ReadonlyMap<number, number> {
  const counts = new Map<number, number>();
  for (const item of items) counts.set(key(item), (counts.get(key(item)) ?? 0) + 1);
  return counts;
}
