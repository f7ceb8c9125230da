import { createEffect, createSignal, For, on, untrack, type JSX } from "solid-js";
import { classNames } from "../class-names";
import { ScrollRail } from "../layout/ScrollRail";
import { isTabKey, resolveTabIndex, stepTab, type TabLabels } from "./tab-selection";
import styles from "./Tabs.module.css";

export interface TabsProps {
  /** A null label is a hidden tab. */
  tabs: TabLabels;
  /** Controlled selection. */
  selectedIndex?: number;
  /** @default 0 */
  defaultSelectedIndex?: number;
  onChange?: (index: number) => void;
  touchTargets?: boolean;
}

/** Share of the selected tab's width that the indicator spans. */
const INDICATOR_SHARE = 0.8;
/** Narrowest indicator, in px. */
const INDICATOR_MIN_WIDTH = 12;

interface Indicator {
  readonly left: number;
  readonly width: number;
}

/** A bar of tabs with selection that follows focus and a sliding indicator under the selected tab. */
export function Tabs(props: TabsProps): JSX.Element {
  const [own, setOwn] = createSignal(untrack(() => props.defaultSelectedIndex ?? 0));
  const [selected, setSelected] = createSignal(0);
  const [indicator, setIndicator] = createSignal<Indicator>();
  const buttons: HTMLButtonElement[] = [];

  createEffect(() => setSelected(resolveTabIndex(props.tabs, props.selectedIndex ?? own())));

  const measure = (): void => {
    const button = buttons[untrack(selected)];
    if (!button?.isConnected || button.hidden) return void setIndicator(undefined);
    const width = Math.max(INDICATOR_MIN_WIDTH, button.offsetWidth * INDICATOR_SHARE);
    setIndicator({ left: button.offsetLeft + (button.offsetWidth - width) / 2, width });
  };
  createEffect(on([selected, () => props.tabs], () => queueMicrotask(measure)));

  const select = (index: number): void => {
    if (props.selectedIndex === undefined) setOwn(index);
    props.onChange?.(index);
  };

  const onKeyDown = (event: KeyboardEvent, from: number): void => {
    if (!isTabKey(event.key)) return;
    event.preventDefault();
    const target = stepTab(props.tabs, from, event.key);
    if (target < 0) return;
    buttons[target]?.focus();
    if (target !== selected()) select(target);
  };

  return (
    <div class={styles.tabs}>
      <ScrollRail
        role="tablist"
        touchTargets={props.touchTargets}
        selected={buttons[selected()]}
        onMeasure={measure}
        contentClass={styles.content}
      >
        <For each={props.tabs}>
          {(label, index) => (
            <button
              ref={(element) => (buttons[index()] = element)}
              type="button"
              role="tab"
              class={classNames(styles.tab, index() === selected() && styles.selected)}
              aria-selected={index() === selected()}
              tabIndex={index() === selected() ? 0 : -1}
              hidden={label === null}
              on:click={() => select(index())}
              on:keydown={(event) => onKeyDown(event, index())}
            >
              {label}
            </button>
          )}
        </For>
        <span
          class={styles.indicator}
          hidden={!indicator()}
          style={{
            transform: `translateX(${indicator()?.left ?? 0}px)`,
            width: `${indicator()?.width ?? 0}px`,
          }}
          aria-hidden="true"
        />
      </ScrollRail>
    </div>
  );
}
