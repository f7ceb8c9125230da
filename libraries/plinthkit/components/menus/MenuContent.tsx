import { createSignal, type JSX } from "solid-js";
import { classNames } from "../class-names";
import { RawFloatingElement } from "../display/RawFloatingElement";
import { placementMiddleware } from "../display/placement-middleware";
import { ScrollArea } from "../layout/ScrollArea";
import { useMenu } from "./menu-context";
import { findTypeaheadMatch } from "./menu-typeahead";
import styles from "./Menu.module.css";

export interface MenuContentProps {
  class?: string;
  "aria-label"?: string;
  children?: JSX.Element;
}

/** Gap between the trigger and the list, in px. */
const MENU_OFFSET = 4;
/** Closest the list comes to the viewport's edges, in px. */
const MENU_VIEWPORT_PADDING = 8;

const isPrintable = (event: KeyboardEvent): boolean =>
  event.key.length === 1 && event.key !== " " && !event.ctrlKey && !event.metaKey && !event.altKey;

/** The floating list of a menu, with keyboard navigation and typeahead among its items. */
export function MenuContent(props: MenuContentProps): JSX.Element {
  const menu = useMenu();
  const [room, setRoom] = createSignal<{ height: number; width: number }>();
  const middleware = placementMiddleware({
    offset: MENU_OFFSET,
    flip: { padding: MENU_VIEWPORT_PADDING },
    shift: { padding: MENU_VIEWPORT_PADDING, crossAxis: true },
    size: {
      padding: MENU_VIEWPORT_PADDING,
      apply: ({ availableHeight, availableWidth }) => {
        setRoom({ height: availableHeight, width: availableWidth });
      },
    },
  });

  const focusAt = (pick: (items: HTMLElement[], at: number) => HTMLElement | undefined): void => {
    const items = menu.navigable().map((entry) => entry.element);
    pick(items, items.indexOf(document.activeElement as HTMLElement))?.focus();
  };

  const onKeyDown = (event: KeyboardEvent): void => {
    switch (event.key) {
      case "Escape":
        event.preventDefault();
        return menu.setOpen(false, true);
      case "Tab":
        // Focus goes back to the trigger, and the key then moves it on from there.
        return menu.setOpen(false, true);
      case "ArrowDown":
        event.preventDefault();
        return focusAt((items, at) => items[(at + 1) % items.length]);
      case "ArrowUp":
        event.preventDefault();
        return focusAt(
          (items, at) => items[at < 0 ? items.length - 1 : (at - 1 + items.length) % items.length],
        );
      case "Home":
        event.preventDefault();
        return focusAt((items) => items[0]);
      case "End":
        event.preventDefault();
        return focusAt((items) => items.at(-1));
    }
    if (!isPrintable(event)) return;
    event.preventDefault();
    const search = menu.typeahead(event.key);
    const entries = menu.navigable();
    const current = entries.findIndex((entry) => entry.element === document.activeElement);
    const found = findTypeaheadMatch(
      entries.map((entry) => entry.text()),
      current < 0 ? entries.length - 1 : current,
      search,
      menu.locale,
    );
    entries[found]?.element.focus();
  };

  return (
    <RawFloatingElement
      visibleReason={menu.isOpen() ? "click" : "none"}
      referenceElement={menu.referenceElement()}
      placement="bottom-end"
      middleware={middleware}
      autoUpdate
      allowedClickAreas={[menu.trigger()]}
      onOpen={() => {
        const items = menu.navigable();
        (menu.initialFocus() === "last" ? items.at(-1) : items[0])?.element.focus();
      }}
      onFloatingElementVisibleReasonChange={(reason) => {
        if (reason === "none" && menu.isOpen()) menu.setOpen(false);
      }}
    >
      <div
        id={menu.id}
        role="menu"
        aria-label={props["aria-label"]}
        class={classNames(styles.menu, props.class)}
        style={{
          "--menu-max-height": room() ? `${room()?.height}px` : undefined,
          "--menu-max-width": room() ? `${room()?.width}px` : undefined,
        }}
        on:keydown={onKeyDown}
      >
        <ScrollArea class={styles.scroll}>{props.children}</ScrollArea>
      </div>
    </RawFloatingElement>
  );
}
