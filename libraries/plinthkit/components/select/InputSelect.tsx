import { createEffect, createMemo, createSignal, createUniqueId, on, Show, type JSX } from "solid-js";
import type { ReadonlyList } from "../../utils/readonly-list";
import { classNames } from "../class-names";
import type { OverlayDeactivationReason } from "../overlay/overlay-engine";
import { focusLeftList, listenOnAnchor } from "./anchor-listeners";
import { selectListPool } from "./SelectionListPopup";
import { createSelectionListSession } from "./selection-list-session";
import { SelectionStatus } from "./SelectionStatus";
import { displayText, findItemIndex, itemView, type SelectItemMode } from "./select-items";
import { sourceBlocked, sourceItems, sourceState, type ItemsOrSource } from "./select-source";
import { createSelectValue, type SelectValueProps } from "./select-value";
import styles from "./Select.module.css";

export interface InputSelectProps<V = unknown> extends SelectValueProps<V> {
  items: ItemsOrSource<ReadonlyList<unknown>>;
  /** @default "index" */
  itemMode?: SelectItemMode;
  refresh?: () => void;
  onValueChange?: (value: V | null) => void;
  /** Must return true for the selection to proceed. */
  onBeforeSelect?: (value: V) => boolean | undefined;
  onClose?: () => void;
  renderSelectedText?: (selected: readonly [text: string, value: V] | null) => string;
  invalid?: boolean;
  label?: string;
  "aria-label"?: string;
  id?: string;
  name?: string;
  tableMode?: boolean;
  inputRef?: (element: HTMLButtonElement) => void;
  minItemShowCount?: number;
  maxItemShowCount?: number;
  renderOption?: (index: number) => JSX.Element;
  /** Read in an effect: each change closes an open list, as a change of the value does. */
  closeOn?: () => unknown;
}

/** A closed list of items shown in a button. */
export function InputSelect<V = unknown>(props: InputSelectProps<V>): JSX.Element {
  const listId = `plinthkit-select-${createUniqueId()}`;
  const [button, setButton] = createSignal<HTMLButtonElement>();
  const mode = (): SelectItemMode => props.itemMode ?? "index";
  const items = createMemo((): ReadonlyList<unknown> => sourceItems(props.items) ?? []);

  const list = createSelectionListSession(
    selectListPool,
    {
      id: listId,
      limits: props,
      get count() {
        return items().length;
      },
      disabled: (i) => itemView(items(), mode(), i).disabled,
      select: (i) => select(i),
      close: () => close("escape", true),
      get anchor() {
        return button();
      },
      get selectedIndex() {
        return selectedIndex();
      },
      renderOption: (i) =>
        props.renderOption ? props.renderOption(i) : displayText(itemView(items(), mode(), i).text),
    },
    (immediate) => immediate || props.onClose?.(),
  );
  const open = list.open;
  // Closing with `notify` tells `onClose`; the other closes are immediate and tell nobody.
  const close = (reason: OverlayDeactivationReason, notify: boolean): void => list.hide(reason, !notify);

  const state = createSelectValue<V>(
    props,
    (value) => findItemIndex(items(), mode(), value) >= 0,
    () => close("programmatic", false),
  );
  const selectedIndex = createMemo(() => findItemIndex(items(), mode(), state.value()));
  const blocked = (): boolean => !!props.disabled || !!props.readonly || sourceBlocked(props.items);
  createEffect(on(blocked, (now) => now && close("programmatic", false)));
  createEffect(
    on(
      () => props.closeOn?.(),
      () => close("programmatic", false),
      { defer: true },
    ),
  );

  const select = (index: number): void => {
    const view = itemView(items(), mode(), index);
    if (view.disabled) return;
    const value = view.value as V;
    if (props.onBeforeSelect && props.onBeforeSelect(value) !== true) return;
    close("programmatic", false);
    state.set(value);
    props.onValueChange?.(value);
    props.onClose?.();
  };

  const selectedText = (): string => {
    const index = selectedIndex();
    const entry =
      index >= 0 ? ([displayText(itemView(items(), mode(), index).text), state.value() as V] as const) : null;
    if (props.renderSelectedText) return props.renderSelectedText(entry);
    return entry ? entry[0] : "";
  };

  const onKeyDown = (event: KeyboardEvent): void => {
    if (open()) {
      list.handleKey(event);
      return;
    }
    if (["Enter", " ", "ArrowDown", "ArrowUp"].includes(event.key)) {
      event.preventDefault();
      list.show();
    }
  };

  return (
    <div class={styles.container}>
      <button
        ref={(element) => {
          setButton(element);
          props.inputRef?.(element);
          listenOnAnchor(element, {
            click: () => (open() ? close("programmatic", true) : list.show()),
            keydown: onKeyDown,
            blur: (event) => focusLeftList(event, listId) && close("outside", true),
          });
        }}
        type="button"
        id={props.id}
        name={props.name}
        role="combobox"
        class={classNames(styles.field, props.tableMode && styles.tableMode)}
        disabled={blocked()}
        aria-haspopup="listbox"
        aria-expanded={open()}
        aria-controls={listId}
        aria-activedescendant={list.activeId()}
        aria-invalid={props.invalid || state.invalid()}
        aria-required={props.required}
        aria-label={props["aria-label"] ?? props.label}
      >
        <Show when={props.label}>
          <span class={styles.label}>{props.label + (props.required ? " *" : "")}</span>
        </Show>
        <span class={styles.text}>{selectedText()}</span>
        <Show when={!props.readonly}>
          <span class="material-symbols-outlined" aria-hidden="true">
            arrow_drop_down
          </span>
        </Show>
      </button>
      <SelectionStatus state={sourceState(props.items)} refresh={props.refresh} />
    </div>
  );
}
