import { createMemo, For, onCleanup, type JSX } from "solid-js";
import { Button, IconButton } from "../../components/general/Button";
import { ScrollRail } from "../../components/layout/ScrollRail";
import { useMessages } from "../../locales/LocaleProvider";
import type { WindowInstance } from "../window-types";
import styles from "./DesktopWindowManager.module.css";

export interface WindowTabsProps {
  tabs: readonly WindowInstance[];
  selectedIndex: number;
  onChange: (index: number) => void;
  /** How many leading windows (the section windows) have no tab. */
  skip: number;
}

/** One tab per further window; section windows have none. */
export function WindowTabs(props: WindowTabsProps): JSX.Element {
  const messages = useMessages();
  const tabElements = new Map<WindowInstance, HTMLElement>();
  const further = createMemo(() => props.tabs.slice(props.skip));
  const selected = (): HTMLElement | undefined => {
    const window = props.selectedIndex >= props.skip ? props.tabs[props.selectedIndex] : undefined;
    return window ? tabElements.get(window) : undefined;
  };
  return (
    <ScrollRail contentClass={styles.openPagesTabContainer} selected={selected()}>
      <For each={further()}>
        {(window, position) => {
          const index = (): number => position() + props.skip;
          const current = (): boolean => index() === props.selectedIndex;
          onCleanup(() => tabElements.delete(window));
          return (
            <div
              ref={(element) => tabElements.set(window, element)}
              class={styles.windowTab}
              data-current={current() ? "" : undefined}
            >
              <Button
                variant="link"
                border="square"
                size="small"
                class={styles.openPagesTabContainerButton}
                color={current() ? "primary" : "text"}
                noInteractions={current()}
                aria-current={current() ? "page" : undefined}
                onClick={() => props.onChange(index())}
              >
                {window.title}
              </Button>
              <IconButton
                variant="link"
                size="small"
                color="danger"
                icon="close"
                iconSize="small"
                aria-label={messages.windowManager.closeWindow(window.title)}
                onClick={() => window.windowPub.close()}
              />
            </div>
          );
        }}
      </For>
    </ScrollRail>
  );
}
