import { createEffect, createSignal, For, Index, on, onCleanup, Show, untrack, type JSX } from "solid-js";
import { Portal } from "solid-js/web";
import { classNames } from "../../components/class-names";
import { useViewport } from "../../components/layout/ViewportProvider";
import { isVisibleFocusable, tabbableElements } from "../../focus/focus-navigation";
import { registerBackHandler } from "../back-registry";
import type { SectionEntry } from "../window-types";
import { followPlacement, menuPadding, type PlacedPosition } from "./menu-placement";
import type { OpenSubmenu, SectionMenuFocus } from "./section-active";
import { imageStyle } from "./SectionIcon";
import styles from "./SectionMenu.module.css";

export interface SectionMenuProps {
  root: OpenSubmenu | undefined;
  onDismiss: () => void;
  onSelect: (entry: SectionEntry) => void;
  onPrefetch: (entry: SectionEntry) => void;
  isSelected: (entry: SectionEntry) => boolean;
  touchTargets?: boolean;
}

type MenuLevel = OpenSubmenu;

const itemsOf = (level: MenuLevel): readonly SectionEntry[] => level.section.items ?? [];
const menuItems = (popup: HTMLElement | undefined): HTMLElement[] =>
  popup ? [...popup.querySelectorAll<HTMLElement>("[role='menuitem']")] : [];

/** The document's next tab stop after `element`, leaving out what `skip` holds. */
function tabStopAfter(
  element: HTMLElement,
  skip: (candidate: HTMLElement) => boolean,
): HTMLElement | undefined {
  const stops = tabbableElements(document.body).filter(
    (candidate) => candidate === element || (isVisibleFocusable(candidate) && !skip(candidate)),
  );
  const at = stops.indexOf(element);
  return at < 0 ? undefined : stops[at + 1];
}

/** The floating submenus of the sidebar: the root level and its open child levels. */
export function SectionMenu(props: SectionMenuProps): JSX.Element {
  const viewport = useViewport();
  const [children, setChildren] = createSignal<readonly MenuLevel[]>([]);
  // The open popups by depth; the root's is 0.
  const popups = new Map<number, HTMLElement>();
  const inPopup = (target: Node): boolean => [...popups.values()].some((popup) => popup.contains(target));
  // Levels whose keyboard focus was given already, so a re-placement does not move it back.
  const focusGiven = new WeakSet<MenuLevel>();
  const chain = (): readonly MenuLevel[] => (props.root ? [props.root, ...children()] : []);

  createEffect(
    on(
      () => props.root,
      () => setChildren([]),
      { defer: true },
    ),
  );
  // A level whose section left its parent's items closes with every deeper one.
  createEffect(() => {
    const levels = chain();
    const keep = levels.findIndex(
      (level, i) => i > 0 && !itemsOf(levels[i - 1] as MenuLevel).includes(level.section),
    );
    if (keep > 0) setChildren((current) => current.slice(0, keep - 1));
  });

  const goBack = (): void => {
    const open = untrack(children);
    const closing = open.length > 0 ? open[open.length - 1] : props.root;
    if (open.length > 0) setChildren(open.slice(0, -1));
    else props.onDismiss();
    closing?.element.focus({ preventScroll: true });
  };
  const toggleLevel = (
    depth: number,
    section: SectionEntry,
    element: HTMLElement,
    focus: SectionMenuFocus | undefined,
    force = false,
  ): void => {
    const open = untrack(children);
    if (!force && open[depth]?.section === section) {
      setChildren(open.slice(0, depth));
      return;
    }
    setChildren([
      ...open.slice(0, depth),
      { section, element, placement: "right-start", reference: element, focus },
    ]);
  };

  // The menu sits at the end of the document, but Tab treats it as if it followed its button: the
  // button leads into the root level, Shift+Tab leads back, and Tab leaves for what follows the button.
  const onTab = (event: KeyboardEvent, root: MenuLevel): void => {
    const target = event.target as Node | null;
    if (!target) return;
    if (target === root.element && !event.shiftKey) {
      const first = menuItems(popups.get(0))[0];
      if (!first) return;
      event.preventDefault();
      first.focus();
      return;
    }
    if (!inPopup(target)) return;
    if (event.shiftKey) {
      event.preventDefault();
      root.element.focus();
      return;
    }
    const next = tabStopAfter(root.element, inPopup);
    props.onDismiss();
    if (!next) return;
    event.preventDefault();
    next.focus();
  };

  createEffect(() => {
    if (!props.root) return;
    const root = props.root;
    const onKey = (event: KeyboardEvent): void => {
      if (event.defaultPrevented) return;
      if (event.key === "Tab") onTab(event, root);
      if (event.key !== "Escape") return;
      event.preventDefault();
      goBack();
    };
    const onPress = (event: Event): void => {
      const target = event.target as Node | null;
      if (target && (root.element.contains(target) || inPopup(target))) return;
      props.onDismiss();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", onPress, true);
    const removeBack = registerBackHandler(goBack, () => props.root !== undefined);
    onCleanup(() => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", onPress, true);
      removeBack();
    });
  });

  const onItemKey = (event: KeyboardEvent, depth: number, entry: SectionEntry): void => {
    const item = event.currentTarget as HTMLElement;
    const siblings = Array.from(item.parentElement?.children ?? []) as HTMLElement[];
    const index = siblings.indexOf(item);
    const focusAt = (at: number): void => siblings[(at + siblings.length) % siblings.length]?.focus();
    const handlers: Record<string, (() => void) | undefined> = {
      ArrowDown: () => focusAt(index + 1),
      ArrowUp: () => focusAt(index - 1),
      Home: () => focusAt(0),
      End: () => focusAt(siblings.length - 1),
      ArrowRight: entry.type === "submenu" ? () => toggleLevel(depth, entry, item, "first", true) : undefined,
      ArrowLeft: untrack(children).length > 0 ? goBack : undefined,
    };
    const handler = handlers[event.key];
    if (!handler) return;
    event.preventDefault();
    handler();
  };

  const Level = (level: () => MenuLevel, depth: number): JSX.Element => {
    const [position, setPosition] = createSignal<PlacedPosition>();
    let popup!: HTMLDivElement;
    createEffect(() => {
      const current = level();
      popups.set(depth, popup);
      const stop = followPlacement(
        current.reference,
        popup,
        current.placement,
        () => menuPadding(viewport?.viewport()),
        setPosition,
      );
      onCleanup(() => {
        stop();
        popups.delete(depth);
      });
    });
    // A hidden popup cannot take the focus: a level opened by keyboard gives it once it is placed.
    createEffect(() => {
      const current = level();
      if (!position() || !current.focus || focusGiven.has(current)) return;
      focusGiven.add(current);
      const items = menuItems(popup);
      (current.focus === "first" ? items[0] : items[items.length - 1])?.focus();
    });
    return (
      <div
        ref={(element) => (popup = element)}
        role="menu"
        aria-label={level().section.title}
        class={classNames(styles.submenuPopup, props.touchTargets && styles.touch)}
        style={{
          position: "fixed",
          left: `${position()?.x ?? 0}px`,
          top: `${position()?.y ?? 0}px`,
          "max-height": position() ? `${position()?.maxHeight}px` : undefined,
          visibility: position() ? undefined : "hidden",
        }}
      >
        <For each={itemsOf(level())}>
          {(entry) => {
            const submenu = entry.type === "submenu";
            const selected = (): boolean => props.isSelected(entry);
            return (
              <button
                type="button"
                role="menuitem"
                tabindex={-1}
                class={classNames(styles.popupItem, selected() && styles.popupItemActive)}
                aria-haspopup={submenu ? "menu" : undefined}
                aria-expanded={submenu ? children()[depth]?.section === entry : undefined}
                on:click={(event) => {
                  if (submenu) {
                    // A click without a pointer (detail 0) comes from Enter or Space.
                    toggleLevel(depth, entry, event.currentTarget, event.detail === 0 ? "first" : undefined);
                    return;
                  }
                  props.onDismiss();
                  props.onSelect(entry);
                }}
                onPointerEnter={(event) => {
                  if (!submenu && event.pointerType !== "touch") props.onPrefetch(entry);
                }}
                onFocus={() => !submenu && props.onPrefetch(entry)}
                on:keydown={(event) => onItemKey(event, depth, entry)}
              >
                <span
                  class={classNames(
                    styles.popupIcon,
                    entry.iconShape === "circle" && styles.circular,
                    entry.iconColor === "theme" && styles.themed,
                  )}
                  style={imageStyle(selected() ? entry.iconSelected : entry.iconNotSelected)}
                  aria-hidden="true"
                />
                <span class={styles.popupItemCopy}>
                  <span class={styles.popupItemTitle}>{entry.title}</span>
                  <Show when={entry.description}>
                    <span class={styles.popupItemDescription}>{entry.description}</span>
                  </Show>
                </span>
                <Show when={submenu}>
                  <span
                    class={classNames(styles.popupItemArrow, "material-symbols-outlined")}
                    aria-hidden="true"
                  >
                    chevron_right
                  </span>
                </Show>
              </button>
            );
          }}
        </For>
      </div>
    );
  };

  return (
    <Portal>
      <Index each={chain()}>{(level, depth) => Level(level, depth)}</Index>
    </Portal>
  );
}
