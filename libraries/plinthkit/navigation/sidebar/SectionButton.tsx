import { Show, type JSX } from "solid-js";
import { classNames } from "../../components/class-names";
import type { SectionEntry } from "../window-types";
import type { SectionMenuFocus } from "./section-active";
import { SectionIcon } from "./SectionIcon";
import styles from "./DesktopSidebar.module.css";

export interface SectionButtonProps {
  entry: SectionEntry;
  active: boolean;
  footer?: boolean;
  footerClass?: string | undefined;
  expanded: boolean;
  ref?: (element: HTMLButtonElement) => void;
  /** `keyboard`: Enter or Space rather than a pointer. */
  onClick: (button: HTMLButtonElement, keyboard: boolean) => void;
  /** ArrowDown or ArrowUp on a submenu button: its menu opens with the focus on that end. */
  onOpenByArrow?: (button: HTMLButtonElement, focus: SectionMenuFocus) => void;
  onPointerEnter?: () => void;
}

const ARROW_FOCUS: Readonly<Record<string, SectionMenuFocus | undefined>> = {
  ArrowDown: "first",
  ArrowUp: "last",
};

/** One button of the sidebar: a page or a submenu. */
export function SectionButton(props: SectionButtonProps): JSX.Element {
  const submenu = (): boolean => props.entry.type === "submenu";
  let button!: HTMLButtonElement;
  return (
    <button
      ref={(element) => {
        button = element;
        props.ref?.(element);
      }}
      type="button"
      class={classNames(
        styles["sidebar-button"],
        props.active && styles["sidebar-button-active"],
        submenu() && styles.submenuButton,
        props.footer && styles.footerButton,
        props.footer && props.footerClass,
      )}
      aria-current={!submenu() && props.active ? "page" : undefined}
      aria-haspopup={submenu() ? "menu" : undefined}
      aria-expanded={submenu() ? props.expanded : undefined}
      // A click without a pointer (detail 0) comes from Enter or Space.
      on:click={(event) => props.onClick(button, event.detail === 0)}
      on:keydown={(event) => {
        const focus = ARROW_FOCUS[event.key];
        if (!submenu() || !focus || !props.onOpenByArrow) return;
        event.preventDefault();
        props.onOpenByArrow(button, focus);
      }}
      onPointerEnter={() => props.onPointerEnter?.()}
    >
      <SectionIcon entry={props.entry} active={props.active} />
      <span class={styles.sidebarButtonCopy}>
        <span class={styles["sidebar-button-text"]}>{props.entry.title}</span>
        <Show when={props.footer && props.entry.description}>
          <span class={styles.sidebarButtonDescription}>{props.entry.description}</span>
        </Show>
      </span>
      <Show when={submenu()}>
        <span class={classNames(styles.submenuArrow, "material-symbols-outlined")} aria-hidden="true">
          chevron_right
        </span>
      </Show>
    </button>
  );
}
