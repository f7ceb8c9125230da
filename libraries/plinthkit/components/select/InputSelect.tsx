import { createEffect, createMemo, createSignal, createUniqueId, on, Show, type JSX } from "solid-js";
import type { ReadonlyList } from "../../utils/readonly-list";
import { classNames } from "../class-names";
import { SelectionListPopup, type SelectionListController } from "./SelectionListPopup";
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
}

/** A closed list of items shown in a button. */
export function InputSelect<V = unknown>(props: InputSelectProps<V>): JSX.Element {
  const listId = `plinthkit-select-${createUniqueId()}`;
  const [open, setOpen] = createSignal(false);
  const [button, setButton] = createSignal<HTMLButtonElement>();
  let controller: SelectionListController | undefined;
  const mode = (): SelectItemMode => props.itemMode ?? "index";
  const items = createMemo((): ReadonlyList<unknown> => sourceItems(props.items) ?? []);

  const close = (notify: boolean): void => {
    if (!open()) return;
    setOpen(false);
    if (notify) props.onClose?.();
  };
  const state = createSelectValue<V>(
    props,
    (value) => findItemIndex(items(), mode(), value) >= 0,
    () => close(false),
  );
  const selectedIndex = createMemo(() => findItemIndex(items(), mode(), state.value()));
  const blocked = (): boolean => !!props.disabled || !!props.readonly || sourceBlocked(props.items);
  createEffect(on(blocked, (now) => now && close(false)));

  const select = (index: number): void => {
    const view = itemView(items(), mode(), index);
    if (view.disabled) return;
    const value = view.value as V;
    if (props.onBeforeSelect && props.onBeforeSelect(value) !== true) return;
    close(false);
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
      controller?.handleKey(event);
      return;
    }
    if (["Enter", " ", "ArrowDown", "ArrowUp"].includes(event.key)) {
      event.preventDefault();
      setOpen(true);
    }
  };

  return (
    <div class={styles.container}>
      <button
        ref={(element) => {
          setButton(element);
          props.inputRef?.(element);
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
        aria-activedescendant={open() ? controller?.activeId() : undefined}
        aria-invalid={props.invalid || state.invalid()}
        aria-required={props.required}
        aria-label={props["aria-label"] ?? props.label}
        on:click={() => (open() ? close(true) : setOpen(true))}
        on:keydown={onKeyDown}
        onBlur={(event) => {
          const next = event.relatedTarget as Node | null;
          if (next && document.getElementById(listId)?.contains(next)) return;
          close(true);
        }}
      >
        <Show when={props.label}>
          <span class={styles.label}>{props.label + (props.required ? " *" : "")}</span>
        </Show>
        <span class={styles.text}>{selectedText()}</span>
        <Show when={!props.readonly}>
          <span class="material-icons" aria-hidden="true">
            arrow_drop_down
          </span>
        </Show>
      </button>
      <SelectionStatus state={sourceState(props.items)} refresh={props.refresh} />
      <SelectionListPopup
        id={listId}
        open={open()}
        count={items().length}
        disabled={(i) => itemView(items(), mode(), i).disabled}
        select={(i) => select(i)}
        close={() => close(true)}
        anchor={button()}
        connect={(next) => {
          controller = next;
          return () => (controller = undefined);
        }}
        selectedIndex={selectedIndex()}
        maxRows={props.maxItemShowCount}
        minRows={props.minItemShowCount}
        renderOption={props.renderOption ?? ((i) => displayText(itemView(items(), mode(), i).text))}
      />
    </div>
  );
}
