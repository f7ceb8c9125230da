import { createMemo, createSignal, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import type { HierarchyResource } from "../../utils/hierarchy-resource";
import { ValidationBoundary } from "../forms/Form";
import { listenOnAnchor } from "./anchor-listeners";
import { InputSelect } from "./InputSelect";
import type { SelectObjectItem } from "./select-items";
import { createSelectValue, type SelectValueProps } from "./select-value";

export interface InputMultilevelSelectProps<R, K> extends SelectValueProps<K> {
  resource: HierarchyResource<R, K>;
  onValueChange?: (value: K | null, path: R[]) => void;
  /** Closing the list after entering a node chooses that node. */
  partialPathSelect?: boolean;
  label?: string;
  "aria-label"?: string;
  name?: string;
  tableMode?: boolean;
  inputRef?: (element: HTMLButtonElement) => void;
  minItemShowCount?: number;
  maxItemShowCount?: number;
}

const BACK = Symbol("back");
type Choice<K> = K | typeof BACK;
// Keys that remove the shown path, as emptying a search select's text does.
const CLEAR_KEYS: readonly string[] = ["Backspace", "Delete"];

/**
 * Walks down a hierarchy one level at a time; a leaf (or, with partial paths, any entered node) is the value.
 * Backspace or Delete clears a select that is not required, open or closed.
 */
export function InputMultilevelSelect<R, K>(props: InputMultilevelSelectProps<R, K>): JSX.Element {
  const messages = useMessages();
  const [level, setLevel] = createSignal<K | null>(null);
  // Bumped by a change of the value from outside, which closes an open list back at the root level.
  const [outsideChanges, setOutsideChanges] = createSignal(0);
  let chosen = false;
  const state = createSelectValue<K>(
    props,
    (value) => props.resource.item(value) !== undefined,
    () => {
      setLevel(null);
      setOutsideChanges((n) => n + 1);
    },
  );

  const items = createMemo((): SelectObjectItem<Choice<K>>[] => {
    const resource = props.resource;
    const current = level();
    const children = resource.children().get(current) ?? [];
    const back: SelectObjectItem<Choice<K>> = {
      value: BACK,
      text: messages.multilevelSelect.back,
      disabled: current === null,
    };
    return [
      back,
      ...children.map((key) => {
        const row = resource.item(key) as R;
        return { value: key, text: resource.label(row), disabled: resource.disabled(row) };
      }),
    ];
  });
  const hasChildren = (key: K): boolean => (props.resource.children().get(key)?.length ?? 0) > 0;

  const choose = (value: K | null): void => {
    state.set(value);
    props.onValueChange?.(value, value === null ? [] : props.resource.path(value));
  };
  const onBeforeSelect = (choice: Choice<K>): boolean => {
    if (choice === BACK) {
      const current = level();
      const row = current === null ? undefined : props.resource.item(current);
      setLevel(() => (row === undefined ? null : props.resource.parent(row)));
      return false;
    }
    if (hasChildren(choice)) {
      setLevel(() => choice);
      return false;
    }
    return true;
  };

  const clear = (event: KeyboardEvent): void => {
    if (!CLEAR_KEYS.includes(event.key) || event.isComposing) return;
    if (props.required || props.disabled || props.readonly || state.value() === null) return;
    event.preventDefault();
    // Closes an open list at the root without calling it a choice, so no entered node is taken.
    setLevel(null);
    setOutsideChanges((n) => n + 1);
    choose(null);
  };

  const pathText = (): string => {
    const value = state.value();
    if (value === null) return "";
    return props.resource
      .path(value)
      .map((row) => props.resource.label(row))
      .join(" / ");
  };

  return (
    <ValidationBoundary>
      <InputSelect<Choice<K>>
        items={items()}
        itemMode="object"
        value={null}
        onBeforeSelect={onBeforeSelect}
        onValueChange={(choice) => {
          chosen = true;
          if (choice !== null && choice !== BACK) choose(choice);
        }}
        onClose={() => {
          const entered = level();
          if (!chosen && props.partialPathSelect && entered !== null) choose(entered);
          chosen = false;
          setLevel(null);
        }}
        renderSelectedText={() => pathText()}
        closeOn={outsideChanges}
        invalid={state.invalid()}
        required={props.required}
        disabled={props.disabled}
        readonly={props.readonly}
        label={props.label}
        aria-label={props["aria-label"]}
        name={props.name}
        tableMode={props.tableMode}
        inputRef={(element) => {
          listenOnAnchor(element, { keydown: clear });
          props.inputRef?.(element);
        }}
        minItemShowCount={props.minItemShowCount}
        maxItemShowCount={props.maxItemShowCount}
      />
    </ValidationBoundary>
  );
}
