import type { ReferenceElement } from "@floating-ui/dom";
import { createEffect, createSignal, createUniqueId, on, splitProps, untrack, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { useIsMounted } from "../../utils/KeepAlive";
import { Button, type ButtonProps } from "../general/Button";
import { MenuContext, useMenu, type MenuContextValue, type MenuItemEntry } from "./menu-context";
import { createMenuTypeahead } from "./menu-typeahead";

export interface MenuProps {
  /** Controlled open state. */
  open?: boolean;
  /** @default false */
  defaultOpen?: boolean;
  onOpenChange?: (open: boolean) => void;
  /** Focused when the menu closes; @default the trigger */
  restoreFocusElement?: HTMLElement;
  /** Anchors the list; @default the trigger */
  referenceElement?: ReferenceElement;
  children?: JSX.Element;
}

const isShown = (element: HTMLElement): boolean => element.isConnected && !element.closest("[hidden]");

/** A drop-down menu: its trigger, its floating list and its items share its open state. */
export function Menu(props: MenuProps): JSX.Element {
  const mounted = useIsMounted();
  const id = `plinthkit-menu-${createUniqueId()}`;
  const locale = useMessages().locale;
  const typeahead = createMenuTypeahead(locale);
  const [own, setOwn] = createSignal(untrack(() => props.defaultOpen ?? false));
  const [trigger, setTrigger] = createSignal<HTMLElement>();
  const [initialFocus, setInitialFocus] = createSignal<"first" | "last">("first");
  const entries = new Set<MenuItemEntry>();
  const isOpen = (): boolean => mounted() && (props.open ?? own());

  const setOpen = (open: boolean, restoreFocus = false): void => {
    const before = untrack(isOpen);
    if (props.open === undefined) setOwn(open);
    if (open !== before) props.onOpenChange?.(open);
    if (open) return;
    typeahead.clear();
    setInitialFocus("first");
    if (restoreFocus) (props.restoreFocusElement ?? untrack(trigger))?.focus();
  };

  // Hidden content closes an uncontrolled menu and tells the owner.
  createEffect(
    on(mounted, (now, before) => {
      if (now || !before || !(props.open ?? own())) return;
      if (props.open === undefined) setOwn(false);
      props.onOpenChange?.(false);
    }),
  );

  const value: MenuContextValue = Object.freeze({
    id,
    locale,
    isOpen,
    setOpen,
    trigger,
    setTrigger,
    referenceElement: () => props.referenceElement ?? trigger(),
    initialFocus,
    setInitialFocus,
    register: (entry: MenuItemEntry) => {
      entries.add(entry);
      return () => void entries.delete(entry);
    },
    navigable: () =>
      [...entries]
        .filter((entry) => !entry.disabled() && isShown(entry.element))
        .sort((a, b) =>
          a.element.compareDocumentPosition(b.element) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1,
        ),
    typeahead: typeahead.type,
  });
  return <MenuContext.Provider value={value}>{props.children}</MenuContext.Provider>;
}

export type MenuTriggerProps = ButtonProps;

/** The button that opens its menu; ArrowDown and ArrowUp open it on the first or the last item. */
export function MenuTrigger(props: MenuTriggerProps): JSX.Element {
  const menu = useMenu();
  const [own, rest] = splitProps(props, ["onClick", "onKeyDown", "ref"]);
  return (
    <Button
      icon="more_vert"
      variant="link"
      color="text"
      {...rest}
      ref={(element: HTMLButtonElement) => {
        menu.setTrigger(element);
        if (typeof own.ref === "function") own.ref(element);
      }}
      aria-haspopup="menu"
      aria-expanded={menu.isOpen()}
      aria-controls={menu.id}
      onClick={(event) => {
        own.onClick?.(event);
        if (!event.defaultPrevented) menu.setOpen(!menu.isOpen());
      }}
      onKeyDown={(event: KeyboardEvent & { currentTarget: HTMLButtonElement; target: Element }) => {
        if (typeof own.onKeyDown === "function") own.onKeyDown(event);
        if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
        event.preventDefault();
        const target = event.key === "ArrowDown" ? "first" : "last";
        if (!menu.isOpen()) {
          menu.setInitialFocus(target);
          return menu.setOpen(true);
        }
        const items = menu.navigable();
        (target === "first" ? items[0] : items.at(-1))?.element.focus();
      }}
    />
  );
}
