import { createMemo, type Accessor, type JSX } from "solid-js";
import {
  createColumnSearchIndex,
  defineOverlay,
  InputSelect,
  InputSelectSearch,
  type InputSelectProps,
  type InputSelectSearchProps,
  type OverlayDefinition,
  type SearchRows,
  type SearchSelectColumn,
  type SelectSourceState,
} from "@vantrel/plinthkit";
import type { ServerQuery } from "../tavix/serverQuery";

/** What one host keeps of a shared select: the source state of its rows and a refetch. */
export interface SharedSelectSource<TItems> {
  readonly state: Accessor<SelectSourceState<TItems>>;
  readonly refresh: () => void;
}

/** The field props a caller passes; items come from the shared source. */
export type SharedPairSelectProps = Omit<InputSelectProps<number>, "items" | "itemMode" | "refresh">;
export type SharedSearchSelectProps<R extends object> = Omit<
  InputSelectSearchProps<R, number>,
  "items" | "cols" | "valueKey" | "displayValue" | "showHeader" | "itemsMinWidth" | "refresh"
>;

/** Turns the rows of a server read into a select source; rows are converted once per reply. */
export function sharedSelectSource<TReply, TItems>(
  query: ServerQuery<TReply>,
  toItems: (reply: TReply) => TItems,
): SharedSelectSource<TItems> {
  const [data, refetch] = query;
  const items = createMemo(() => {
    const reply = data();
    return reply === null ? null : toItems(reply);
  });
  let last: TItems | undefined;
  const state = createMemo((): SelectSourceState<TItems> => {
    const current = items();
    if (current === null)
      return last === undefined ? { status: "loading" } : { status: "loading", previous: last };
    last = current;
    return { status: "ready", value: { items: current }, refreshing: false };
  });
  return Object.freeze({ state, refresh: () => void refetch(true).catch(() => undefined) });
}

/** A host-lifetime select in "pair" mode over rows read once per host. */
export function definePairSelect<TReply>(
  read: () => ServerQuery<TReply>,
  toPairs: (reply: TReply) => readonly (readonly [number, string])[],
): OverlayDefinition<SharedSelectSource<readonly (readonly [number, string])[]>, SharedPairSelectProps> {
  return defineOverlay({
    lifetime: "host",
    setup: () => sharedSelectSource(read(), toPairs),
    render: (shared, props): JSX.Element => (
      <InputSelect<number> {...props} items={shared.state()} itemMode="pair" refresh={shared.refresh} />
    ),
  });
}

export interface SearchPresentation<R extends object> {
  readonly cols: readonly SearchSelectColumn<R>[];
  readonly displayValue: keyof R & string;
  readonly itemsMinWidth: string;
}

/** A host-lifetime search select whose rows (with a words index over `indexText`) are read once per host. */
export function defineSearchSelect<TReply, R extends { id: number; indexText: string }>(
  read: () => ServerQuery<TReply>,
  toRows: (reply: TReply) => readonly R[],
  presentation: SearchPresentation<R>,
): OverlayDefinition<SharedSelectSource<SearchRows<R>>, SharedSearchSelectProps<R>> {
  return defineOverlay({
    lifetime: "host",
    setup: () =>
      sharedSelectSource(read(), (reply): SearchRows<R> => {
        const rows = toRows(reply);
        return [rows, createColumnSearchIndex(rows, "indexText")];
      }),
    render: (shared, props): JSX.Element => (
      <InputSelectSearch<R, number>
        {...props}
        items={shared.state}
        refresh={shared.refresh}
        cols={presentation.cols}
        valueKey="id"
        displayValue={presentation.displayValue}
        itemsMinWidth={presentation.itemsMinWidth}
        showHeader
      />
    ),
  });
}
