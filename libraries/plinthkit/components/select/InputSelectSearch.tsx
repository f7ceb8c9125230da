import { createEffect, createMemo, createSignal, createUniqueId, For, on, Show, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { readonlyListFind, readonlyListGet, type ReadonlyList } from "../../utils/readonly-list";
import type { SearchIndex } from "../../utils/search-index";
import { classNames } from "../class-names";
import { Button } from "../general/Button";
import type { OverlayDeactivationReason } from "../overlay/overlay-engine";
import { focusLeftList, listenOnAnchor } from "./anchor-listeners";
import { createRemoteSearch, type RemoteSearchSource } from "./remote-search";
import { searchSelectListPool } from "./SelectionListPopup";
import { createSelectionListSession } from "./selection-list-session";
import { isItalianLocale, SelectionStatus } from "./SelectionStatus";
import { displayText } from "./select-items";
import { sourceBlocked, sourceItems, sourceState, type ItemsOrSource } from "./select-source";
import { createSelectValue, type SelectValueProps } from "./select-value";
import styles from "./Select.module.css";

/** Rows with their search index. */
export type SearchRows<R> = readonly [rows: ReadonlyList<R>, index: SearchIndex];

export interface SearchSelectColumn<R> {
  key: keyof R & string;
  title: string;
  width?: string;
  flex?: number;
}

export interface InputSelectSearchProps<R extends object, V = unknown> extends SelectValueProps<V> {
  /** Rows held by the client; without them, `remote` finds the rows. */
  items?: ItemsOrSource<SearchRows<R>> | (() => ItemsOrSource<SearchRows<R>>);
  /** Rows found by a server, page by page, for the typed text. */
  remote?: RemoteSearchSource<R, V>;
  cols: readonly SearchSelectColumn<R>[];
  /** The row property that is the value; without it the row is the value. */
  valueKey?: keyof R & string;
  /** The row property shown in the field. */
  displayValue?: keyof R & string;
  isItemDisabled?: (row: R) => boolean;
  refresh?: () => void;
  showHeader?: boolean;
  itemsMinWidth?: string;
  minItemShowCount?: number;
  maxItemShowCount?: number;
  onValueChange?: (value: V | null) => void;
  onEnter?: () => void;
  label?: string;
  "aria-label"?: string;
  "aria-invalid"?: boolean;
  "aria-required"?: boolean;
  "aria-describedby"?: string;
  id?: string;
  tableMode?: boolean;
  hideBorders?: boolean;
  inputRef?: (element: HTMLInputElement) => void;
}

const NO_ROWS: SearchRows<never> = [[], { count: 0, search: () => new Int32Array(0) }];

/** A text field that filters rows of several columns as the user types. */
export function InputSelectSearch<R extends object, V = unknown>(
  props: InputSelectSearchProps<R, V>,
): JSX.Element {
  const listId = `plinthkit-select-search-${createUniqueId()}`;
  const messages = useMessages();
  const [query, setQuery] = createSignal("");
  const [edited, setEdited] = createSignal(false);
  const [input, setInput] = createSignal<HTMLInputElement>();

  const valueOf = (row: R): V => (props.valueKey ? row[props.valueKey] : row) as V;
  const [chosen, setChosen] = createSignal<V | null>(null);
  const remoteSource = props.remote;
  // The server searches: the list shows the rows of the page it sent, all of them.
  const remote = remoteSource && createRemoteSearch(() => props.remote ?? remoteSource, chosen, valueOf);
  const source = (): ItemsOrSource<SearchRows<R>> | undefined => {
    if (remote) {
      const current = remote.state();
      const index = (rows: readonly R[]): SearchRows<R> => [rows, NO_ROWS[1]];
      if (current.status === "ready")
        return { status: "ready", value: { items: index(current.value.items) }, refreshing: false };
      const previous = current.previous ? { previous: index(current.previous) } : {};
      return current.status === "loading"
        ? { status: "loading", ...previous }
        : { status: "error", error: current.error, ...previous };
    }
    return typeof props.items === "function" ? props.items() : props.items;
  };
  const data = createMemo((): SearchRows<R> => sourceItems(source()) ?? (NO_ROWS as SearchRows<R>));
  const rows = (): ReadonlyList<R> => data()[0];
  const rowOf = (value: V | null): R | undefined => {
    if (remote) return remote.rowOf(value);
    return value === null ? undefined : readonlyListFind(rows(), (row) => Object.is(valueOf(row), value));
  };

  const shownText = (): string => {
    const row = rowOf(state.value());
    if (!row) return "";
    return displayText(props.displayValue ? row[props.displayValue] : row);
  };
  const openList = (): void => {
    if (open()) return;
    setQuery(shownText());
    setEdited(false);
    remote?.search("");
    list.show();
  };

  // Rows shown, as indexes into the rows.
  const visible = createMemo((): ReadonlyList<number> => {
    const text = query().trim();
    if (remote || !edited() || text === "") return { length: rows().length, get: (i: number) => i };
    const found = data()[1].search(text);
    return { length: found.length, get: (i: number) => found[i] as number };
  });
  // Options may read a position past a list that just got shorter, before they are removed.
  const rowAt = (i: number): R | undefined => {
    const row = readonlyListGet(visible(), i);
    return row === undefined ? undefined : readonlyListGet(rows(), row);
  };
  const selectedIndex = (): number => {
    const row = rowOf(state.value());
    if (!row) return -1;
    for (let i = 0; i < visible().length; i++) if (rowAt(i) === row) return i;
    return -1;
  };
  // A remote search stays typable while it reads.
  const blocked = (): boolean => !!props.disabled || (!remote && sourceBlocked(source()));
  createEffect(on([blocked, () => !!props.readonly], ([a, b]) => (a || b) && close("programmatic")));

  const cellStyle = (col: SearchSelectColumn<R>): JSX.CSSProperties =>
    col.width ? { width: col.width, "flex-shrink": 0 } : { flex: col.flex ?? 1, "min-width": 0 };
  const emptyText = (): string | undefined =>
    sourceState(source()) && sourceState(source())?.status !== "ready"
      ? undefined
      : isItalianLocale(messages.locale)
        ? "Nessun risultato"
        : "No results";

  const list = createSelectionListSession(
    searchSelectListPool,
    {
      id: listId,
      limits: props,
      editable: true,
      get count() {
        return visible().length;
      },
      disabled: (i) => {
        const row = rowAt(i);
        return !row || (props.isItemDisabled?.(row) ?? false);
      },
      select: (i, byKeyboard) => select(i, byKeyboard),
      close: () => close("escape"),
      get anchor() {
        return input();
      },
      get selectedIndex() {
        return selectedIndex();
      },
      get minWidth() {
        return props.itemsMinWidth;
      },
      get empty() {
        return emptyText();
      },
      get header() {
        return props.showHeader ? header : undefined;
      },
      get footer() {
        return remote ? pager : undefined;
      },
      get page() {
        return remote ? (direction: 1 | -1) => remote.turn(direction) : undefined;
      },
      renderOption: (i) => (
        <For each={props.cols}>
          {(col) => (
            <span class={styles.cell} style={cellStyle(col)}>
              {displayText(rowAt(i)?.[col.key])}
            </span>
          )}
        </For>
      ),
    },
    () => setEdited(false),
  );
  const open = list.open;
  const close = (reason: OverlayDeactivationReason): void => {
    list.hide(reason, false);
    setEdited(false);
  };
  const header = (): JSX.Element => (
    <div class={styles.header}>
      <For each={props.cols}>
        {(col) => (
          <span class={styles.cell} style={cellStyle(col)}>
            {col.title}
          </span>
        )}
      </For>
    </div>
  );

  const pager = (): JSX.Element => {
    const it = isItalianLocale(messages.locale);
    const turn = (direction: 1 | -1, enabled: boolean, label: string): JSX.Element => (
      <Button
        variant="link"
        color="text"
        size="small"
        disabled={!enabled}
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => remote?.turn(direction)}
      >
        {label}
      </Button>
    );
    return (
      <div class={styles.pager}>
        {turn(-1, remote?.hasPrevious() === true, it ? "Precedenti" : "Previous")}
        {turn(1, remote?.hasNext() === true, it ? "Successivi" : "Next")}
      </div>
    );
  };

  const state = createSelectValue<V>(
    props,
    (value) => (remote ? remote.known(value) : rowOf(value) !== undefined),
    () => close("programmatic"),
  );
  createEffect(() => setChosen(() => state.value()));
  const select = (i: number, byKeyboard: boolean): void => {
    const row = rowAt(i);
    if (!row || props.isItemDisabled?.(row)) return;
    const value = valueOf(row);
    close("programmatic");
    state.set(value);
    props.onValueChange?.(value);
    if (byKeyboard) props.onEnter?.();
  };

  const onKeyDown = (event: KeyboardEvent): void => {
    if (props.readonly) return;
    if (!open()) {
      if (event.key === "Enter" || event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        openList();
      }
      return;
    }
    if (
      event.key === "Enter" &&
      edited() &&
      query().trim() === "" &&
      state.value() !== null &&
      !props.required
    ) {
      event.preventDefault();
      close("programmatic");
      state.set(null);
      props.onValueChange?.(null);
      return;
    }
    list.handleKey(event);
  };

  return (
    <div class={styles.container}>
      <Show when={props.label}>
        <label class={styles.label} for={props.id}>
          {props.label + (props.required ? " *" : "")}
        </label>
      </Show>
      <input
        ref={(element) => {
          setInput(element);
          props.inputRef?.(element);
          listenOnAnchor(element, {
            focus: () => {
              if (props.readonly) return;
              openList();
              element.select();
            },
            click: () => !props.readonly && openList(),
            input: () => {
              setQuery(element.value);
              setEdited(true);
              remote?.search(element.value.trim());
              list.show();
            },
            keydown: onKeyDown,
            blur: (event) => focusLeftList(event, listId) && close("outside"),
          });
        }}
        id={props.id}
        type="text"
        role="combobox"
        spellcheck={false}
        autocomplete="off"
        class={classNames(
          styles.field,
          props.tableMode && styles.tableMode,
          props.hideBorders && styles.tableMode,
        )}
        value={open() && edited() ? query() : shownText()}
        disabled={blocked()}
        readOnly={props.readonly}
        aria-autocomplete="list"
        aria-expanded={open()}
        aria-controls={listId}
        aria-activedescendant={list.activeId()}
        aria-invalid={props["aria-invalid"] || state.invalid()}
        aria-required={props["aria-required"] ?? props.required}
        aria-describedby={props["aria-describedby"]}
        aria-label={props["aria-label"] ?? props.label}
      />
      <SelectionStatus state={sourceState(source())} refresh={remote ? remote.retry : props.refresh} />
    </div>
  );
}
