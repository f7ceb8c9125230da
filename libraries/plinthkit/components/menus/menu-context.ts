import { createContext, useContext, type Accessor } from "solid-js";
import type { ReferenceElement } from "@floating-ui/dom";

export interface MenuItemEntry {
  readonly element: HTMLElement;
  readonly disabled: Accessor<boolean>;
  readonly text: () => string;
}

/** What the parts of a menu share with it. */
export interface MenuContextValue {
  readonly id: string;
  readonly locale: string;
  readonly isOpen: Accessor<boolean>;
  /** Opens or closes; closing with `restoreFocus` gives focus back to the trigger. */
  setOpen(open: boolean, restoreFocus?: boolean): void;
  readonly trigger: Accessor<HTMLElement | undefined>;
  setTrigger(element: HTMLElement): void;
  readonly referenceElement: Accessor<ReferenceElement | undefined>;
  /** Which item the list focuses when it has opened. */
  readonly initialFocus: Accessor<"first" | "last">;
  setInitialFocus(target: "first" | "last"): void;
  register(entry: MenuItemEntry): () => void;
  /** The items that keys can reach, in document order. */
  navigable(): MenuItemEntry[];
  typeahead(character: string): string;
}

export const MenuContext = createContext<MenuContextValue>();

export function useMenu(): MenuContextValue {
  const menu = useContext(MenuContext);
  if (!menu) throw new Error("Menu parts require Menu");
  return menu;
}
