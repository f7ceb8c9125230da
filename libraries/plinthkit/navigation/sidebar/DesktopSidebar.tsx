import { createEffect, createSignal, For, on, onCleanup, onMount, Show, type JSX } from "solid-js";
import { classNames } from "../../components/class-names";
import { useMessages } from "../../locales/LocaleProvider";
import { observeResize } from "../../utils/observers";
import type { SectionEntry } from "../window-types";
import { SectionButton } from "./SectionButton";
import { SectionMenu } from "./SectionMenu";
import { isSectionActive, type OpenSubmenu, type SectionMenuFocus } from "./section-active";
import { sidebarTargetWidth } from "./sidebar-width";
import { useSidebarScroll } from "./sidebar-scroll";
import styles from "./DesktopSidebar.module.css";

export interface DesktopSidebarProps {
  sections: readonly SectionEntry[];
  sidebarFooter?: SectionEntry | undefined;
  pages: readonly SectionEntry[];
  currentPage: number;
  sectionClick: (index: number) => void;
  sectionPrefetch: (index: number) => void;
  visible: boolean;
  workspaceVisible: boolean;
  footerClass?: string | undefined;
}

/** The left column of section buttons, widened while the pointer is over it or a submenu is open. */
export function DesktopSidebar(props: DesktopSidebarProps): JSX.Element {
  const messages = useMessages();
  const [open, setOpen] = createSignal<OpenSubmenu>();
  const [hovered, setHovered] = createSignal(false);
  let nav!: HTMLElement;
  let column!: HTMLDivElement;
  let viewport!: HTMLDivElement;
  let footerButton: HTMLButtonElement | undefined;
  let lastWidth: number | undefined;

  const scroll = useSidebarScroll(() => viewport);
  const active = (entry: SectionEntry): boolean => isSectionActive(entry, props.pages, props.currentPage);

  const measure = (): void => {
    const buttons = Array.from(column.children).filter(
      (child): child is HTMLElement => child instanceof HTMLElement,
    );
    if (footerButton) buttons.push(footerButton);
    const width = sidebarTargetWidth(buttons, styles.sidebarButtonCopy ?? "");
    if (width !== lastWidth) {
      lastWidth = width;
      nav.style.setProperty("--this-element-target-width", `calc(${width}px + 0.75rem)`);
    }
    scroll.update();
  };

  const closeMenu = (): void => void setOpen(undefined);
  const openPage = (entry: SectionEntry): void => {
    const index = props.pages.indexOf(entry);
    if (index >= 0) props.sectionClick(index);
  };
  const prefetchPage = (entry: SectionEntry): void => {
    const index = props.pages.indexOf(entry);
    if (index >= 0) props.sectionPrefetch(index);
  };
  const openMenu = (
    entry: SectionEntry,
    button: HTMLButtonElement,
    footer: boolean,
    focus: SectionMenuFocus | undefined,
  ): void => {
    // Beside the widened sidebar, aligned with the button; the sidebar as context element makes the
    // placement follow its width while it widens.
    const reference = {
      contextElement: nav,
      getBoundingClientRect: (): DOMRect => {
        const rect = button.getBoundingClientRect();
        const right = nav.getBoundingClientRect().right;
        return new DOMRect(rect.left, rect.top, Math.max(0, right - rect.left), rect.height);
      },
    };
    const placement = footer ? "right-end" : "right-start";
    setOpen({ section: entry, element: button, placement, reference, focus });
  };
  const click = (entry: SectionEntry, button: HTMLButtonElement, keyboard: boolean, footer = false): void => {
    if (entry.type === "submenu") {
      if (open()?.section === entry) closeMenu();
      else openMenu(entry, button, footer, keyboard ? "first" : undefined);
      return;
    }
    closeMenu();
    openPage(entry);
  };

  createEffect(() => {
    const current = open();
    if (!current) return;
    const gone = current.section !== props.sidebarFooter && !props.sections.includes(current.section);
    if (!props.workspaceVisible || !props.visible || gone) closeMenu();
  });

  onMount(() => {
    measure();
    const columnSize = observeResize(column, () => {
      // The width does not change under the pointer.
      if (!hovered() && !open()) measure();
    });
    const viewportSize = observeResize(viewport, () => scroll.update());
    const mutations = new MutationObserver(() => measure());
    mutations.observe(nav, { childList: true, subtree: true, characterData: true });
    let alive = true;
    // Faces load as text first uses them (a weight, a subset), long after the first ready: each load
    // that finishes can change the titles' widths.
    const fonts = document.fonts as FontFaceSet | undefined;
    void fonts?.ready.then(() => alive && measure());
    fonts?.addEventListener?.("loadingdone", measure);
    onCleanup(() => {
      alive = false;
      fonts?.removeEventListener?.("loadingdone", measure);
      columnSize.unsubscribe();
      viewportSize.unsubscribe();
      mutations.disconnect();
    });
  });
  createEffect(
    on(
      () => props.visible,
      () => queueMicrotask(scroll.update),
      { defer: true },
    ),
  );

  const arrow = (direction: "up" | "down"): JSX.Element => (
    <Show
      when={scroll.state().overflows && (direction === "up" ? scroll.state().above : scroll.state().below)}
    >
      <button
        type="button"
        class={classNames(
          styles.sidebarScrollButton,
          direction === "up" ? styles.sidebarScrollUp : styles.sidebarScrollDown,
        )}
        aria-label={direction === "up" ? "Scorri pagine in alto" : "Scorri pagine in basso"}
        onPointerEnter={() => scroll.startLoop(direction === "up" ? -1 : 1)}
        onPointerLeave={() => scroll.stopLoop()}
        on:click={() => scroll.page(direction === "up" ? -1 : 1)}
      >
        <span class="material-symbols-outlined" aria-hidden="true">
          {direction === "up" ? "keyboard_arrow_up" : "keyboard_arrow_down"}
        </span>
      </button>
    </Show>
  );

  return (
    <>
      <nav
        ref={(element) => (nav = element)}
        data-drag-region="deep"
        aria-label={messages.windowManager.menu}
        class={classNames(
          styles.sidebar,
          props.visible && styles["sidebar-visible"],
          open() !== undefined && styles.sidebarPinned,
          !props.workspaceVisible && styles.hidden,
        )}
        onPointerEnter={() => setHovered(true)}
        onPointerLeave={() => setHovered(false)}
      >
        <div class={classNames(styles.sidebarScrollArea, !props.visible && styles.hidden)}>
          <div ref={(element) => (viewport = element)} class={styles.sidebarScrollViewport}>
            <div ref={(element) => (column = element)} class={styles["sidebar-button-container"]}>
              <For each={props.sections}>
                {(entry) => (
                  <SectionButton
                    entry={entry}
                    active={active(entry)}
                    expanded={open()?.section === entry}
                    onClick={(button, keyboard) => click(entry, button, keyboard)}
                    onOpenByArrow={(button, focus) => openMenu(entry, button, false, focus)}
                    onPointerEnter={entry.type === "page" ? () => prefetchPage(entry) : undefined}
                  />
                )}
              </For>
            </div>
          </div>
        </div>
        {arrow("up")}
        {arrow("down")}
        <div
          class={classNames(
            styles.sidebarFooter,
            scroll.state().overflows && styles.sidebarFooterSeparated,
            !props.visible && styles.hidden,
          )}
        >
          <Show when={props.sidebarFooter}>
            {(footer) => (
              <SectionButton
                ref={(element) => (footerButton = element)}
                entry={footer()}
                active={active(footer())}
                footer
                footerClass={props.footerClass}
                expanded={open()?.section === footer()}
                onClick={(button, keyboard) => click(footer(), button, keyboard, true)}
                onOpenByArrow={(button, focus) => openMenu(footer(), button, true, focus)}
                onPointerEnter={footer().type === "page" ? () => prefetchPage(footer()) : undefined}
              />
            )}
          </Show>
        </div>
      </nav>
      <SectionMenu
        root={open()}
        onDismiss={closeMenu}
        onSelect={openPage}
        onPrefetch={prefetchPage}
        isSelected={active}
      />
    </>
  );
}
