import { createEffect, createSignal, For, onCleanup, onMount, type JSX } from "solid-js";
import { classNames } from "../class-names";
import { IconButton } from "../general/Button";
import { useMessages } from "../../locales/LocaleProvider";
import { observeResize } from "../../utils/observers";
import styles from "./Pagination.module.css";
import { pageCountOf, paginationSize, paginationSlots, type PaginationSize } from "./pagination-slots";

export interface PaginationProps {
  /** Zero-based. */
  page?: number;
  pageCount: number;
  onChange?: (page: number) => void;
  onPrefetch?: (page: number) => void;
  sticky?: boolean;
}

/** Previous, page buttons with ellipses, next; the slots shrink with the bar's width. */
export function Pagination(props: PaginationProps): JSX.Element {
  const messages = useMessages();
  const [size, setSize] = createSignal<PaginationSize>("large");
  const [floating, setFloating] = createSignal(false);
  const [hovered, setHovered] = createSignal<"previous" | "next" | null>(null);
  let bar: HTMLElement | undefined;
  const count = (): number => pageCountOf(props.pageCount);
  const current = (): number => Math.min(Math.max(0, Math.floor(props.page ?? 0)), Math.max(0, count() - 1));
  const go = (page: number): void => props.onChange?.(Math.min(Math.max(0, page), Math.max(0, count() - 1)));
  const target = (which: "previous" | "next"): number => current() + (which === "next" ? 1 : -1);

  createEffect(() => {
    const which = hovered();
    if (which) props.onPrefetch?.(target(which));
  });

  onMount(() => {
    if (!bar) return;
    const element = bar;
    const measure = (): void => {
      const button = element.querySelector("button");
      const width = button?.getBoundingClientRect().width ?? 0;
      if (width > 0) setSize(paginationSize(element.getBoundingClientRect().width, width));
    };
    const observation = observeResize(element, measure);
    onCleanup(() => observation.unsubscribe());
    if (props.sticky && typeof IntersectionObserver === "function") {
      const observer = new IntersectionObserver(
        ([entry]) => {
          if (!entry) return;
          setFloating(
            entry.intersectionRatio < 1 && entry.boundingClientRect.top > (entry.rootBounds?.top ?? 0),
          );
        },
        { threshold: [1] },
      );
      observer.observe(element);
      onCleanup(() => observer.disconnect());
    }
  });

  const edge = (which: "previous" | "next"): JSX.Element => (
    <IconButton
      icon={which === "previous" ? "keyboard_arrow_left" : "keyboard_arrow_right"}
      variant="link"
      color="text"
      aria-label={
        which === "previous" ? messages.accessibility.previousPage : messages.accessibility.nextPage
      }
      disabled={which === "previous" ? current() === 0 : count() === 0 || current() >= count() - 1}
      onClick={() => go(target(which))}
      onPointerEnter={() => setHovered(which)}
      onPointerLeave={() => setHovered(null)}
      onFocus={() => setHovered(which)}
      onBlur={() => setHovered(null)}
    />
  );

  return (
    <nav
      ref={(element) => (bar = element)}
      aria-label={messages.accessibility.pagination}
      class={classNames(styles.bar, props.sticky && styles.sticky, floating() && styles.floating)}
    >
      {edge("previous")}
      <For each={paginationSlots(current() + 1, count(), size())}>
        {(slot) =>
          slot === "ellipsis" ? (
            <span class={styles.ellipsis} aria-hidden="true">
              …
            </span>
          ) : (
            <button
              type="button"
              class={classNames(styles.page, slot === current() + 1 && styles.current)}
              aria-current={slot === current() + 1 ? "page" : undefined}
              aria-label={messages.accessibility.page(slot)}
              on:click={() => go(slot - 1)}
              onPointerEnter={() => props.onPrefetch?.(slot - 1)}
              onFocus={() => props.onPrefetch?.(slot - 1)}
            >
              {slot}
            </button>
          )
        }
      </For>
      {edge("next")}
    </nav>
  );
}
