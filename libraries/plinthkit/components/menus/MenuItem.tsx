import { createSignal, onCleanup, onMount, Show, type JSX } from "solid-js";
import type { Action } from "../../utils/action";
import { classNames } from "../class-names";
import { useMenu } from "./menu-context";
import styles from "./Menu.module.css";

export interface MenuItemProps {
  /** A Material Symbols ligature name. */
  icon?: string;
  /** The text typeahead matches; @default the item's text */
  textValue?: string;
  /** Preventing the default keeps the menu open and the action idle. */
  onSelect?: (event: MouseEvent) => void;
  action?: Action<unknown>;
  disabled?: boolean;
  class?: string;
  children?: JSX.Element;
}

/** One choice of a menu: it runs its action and closes the menu. */
export function MenuItem(props: MenuItemProps): JSX.Element {
  const menu = useMenu();
  const [element, setElement] = createSignal<HTMLButtonElement>();
  let label: HTMLSpanElement | undefined;
  const disabled = (): boolean => props.disabled === true || (props.action?.pending() ?? false);
  onMount(() => {
    const button = element();
    if (!button) return;
    onCleanup(
      menu.register({
        element: button,
        disabled,
        text: () => props.textValue ?? label?.textContent ?? "",
      }),
    );
  });
  return (
    <button
      ref={setElement}
      type="button"
      role="menuitem"
      tabIndex={-1}
      disabled={disabled()}
      class={classNames(styles.item, props.class)}
      on:click={(event) => {
        props.onSelect?.(event);
        if (event.defaultPrevented) return;
        void props.action?.invoke();
        menu.setOpen(false, true);
      }}
    >
      <Show when={props.icon}>
        <span class={classNames("material-symbols-outlined", styles.icon)} aria-hidden="true">
          {props.icon}
        </span>
      </Show>
      <span ref={(element) => (label = element)} class={styles.label}>
        {props.children}
      </span>
    </button>
  );
}
