import { createEffect, createSignal, on, onCleanup, onMount, Show, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { observeResize } from "../../utils/observers";
import { classNames } from "../class-names";
import { IconButton } from "../general/Button";
import styles from "./ScrollRail.module.css";

/** An arrow moves the rail by this share of its visible width. */
const ARROW_SHARE = 0.75;
/** Differences up to this many px are rounding, not overflow. */
const TOLERANCE = 1;

export interface ScrollRailMeasure {
  readonly overflow: boolean;
  readonly canGoBack: boolean;
  readonly canGoForward: boolean;
}

export interface ScrollRailProps {
  class?: string;
  viewportClass?: string;
  contentClass?: string;
  role?: JSX.HTMLAttributes<HTMLDivElement>["role"];
  /** Space between items, a CSS length. */
  gap?: string;
  center?: boolean;
  touchTargets?: boolean;
  /** The element to keep in view. */
  selected?: Element | undefined;
  onMeasure?: (measure: ScrollRailMeasure) => void;
  viewportRef?: (element: HTMLDivElement) => void;
  contentRef?: (element: HTMLDivElement) => void;
  children?: JSX.Element;
}

const behavior = (): ScrollBehavior =>
  globalThis.matchMedia?.("(prefers-reduced-motion: reduce)").matches ? "auto" : "smooth";

/** A horizontal strip with back and forward arrows that show when its content overflows. */
export function ScrollRail(props: ScrollRailProps): JSX.Element {
  const messages = useMessages();
  const [measure, setMeasure] = createSignal<ScrollRailMeasure>({
    overflow: false,
    canGoBack: false,
    canGoForward: false,
  });
  let rail: HTMLDivElement | undefined;
  let viewport: HTMLDivElement | undefined;
  let content: HTMLDivElement | undefined;
  let frame: number | undefined;

  const keepSelectedInView = (): void =>
    props.selected?.scrollIntoView({ block: "nearest", inline: "nearest", behavior: behavior() });

  const run = (sizeChanged: boolean): void => {
    frame = undefined;
    if (!rail || !viewport || !content) return;
    const left = viewport.scrollLeft;
    const next: ScrollRailMeasure = {
      overflow: content.scrollWidth > rail.clientWidth + TOLERANCE,
      canGoBack: left > TOLERANCE,
      canGoForward: viewport.scrollWidth - viewport.clientWidth - left > TOLERANCE,
    };
    setMeasure(next);
    if (sizeChanged) keepSelectedInView();
    props.onMeasure?.(next);
  };
  let pendingSize = false;
  const schedule = (sizeChanged: boolean): void => {
    pendingSize ||= sizeChanged;
    frame ??= requestAnimationFrame(() => {
      const size = pendingSize;
      pendingSize = false;
      run(size);
    });
  };

  onMount(() => {
    if (!rail || !viewport || !content) return;
    const observations = [rail, viewport, content].map((element) =>
      observeResize(element, () => schedule(true)),
    );
    const onScroll = (): void => schedule(false);
    const target = viewport;
    const onWheel = (event: WheelEvent): void => {
      const delta = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
      if (delta === 0) return;
      const atEnd =
        delta < 0
          ? target.scrollLeft <= TOLERANCE
          : target.scrollWidth - target.clientWidth - target.scrollLeft <= TOLERANCE;
      if (atEnd) return;
      event.preventDefault();
      target.scrollBy({ left: delta, behavior: "auto" });
    };
    const onFocus = (event: FocusEvent): void => {
      if (event.target instanceof Element)
        event.target.scrollIntoView({ block: "nearest", inline: "nearest", behavior: behavior() });
    };
    target.addEventListener("scroll", onScroll, { passive: true });
    target.addEventListener("wheel", onWheel, { passive: false });
    target.addEventListener("focusin", onFocus);
    schedule(true);
    onCleanup(() => {
      for (const observation of observations) observation.unsubscribe();
      target.removeEventListener("scroll", onScroll);
      target.removeEventListener("wheel", onWheel);
      target.removeEventListener("focusin", onFocus);
      if (frame !== undefined) cancelAnimationFrame(frame);
      frame = undefined;
    });
  });
  createEffect(on(() => props.selected, keepSelectedInView, { defer: true }));

  const move = (direction: -1 | 1): void =>
    viewport?.scrollBy({ left: direction * ARROW_SHARE * viewport.clientWidth, behavior: behavior() });

  const arrow = (direction: -1 | 1): JSX.Element => {
    const can = (): boolean => (direction < 0 ? measure().canGoBack : measure().canGoForward);
    const label = (): string =>
      direction < 0 ? messages.accessibility.scrollTabsBackward : messages.accessibility.scrollTabsForward;
    return (
      <Show when={measure().overflow}>
        <IconButton
          class={classNames(styles.arrow, !can() && styles.cannotMove, props.touchTargets && styles.touch)}
          color="text"
          size="compact"
          icon={direction < 0 ? "keyboard_arrow_left" : "keyboard_arrow_right"}
          aria-label={label()}
          title={label()}
          disabled={!can()}
          onClick={() => move(direction)}
        />
      </Show>
    );
  };

  return (
    <div ref={(element) => (rail = element)} class={classNames(styles.rail, props.class)}>
      {arrow(-1)}
      <div
        ref={(element) => {
          viewport = element;
          props.viewportRef?.(element);
        }}
        class={classNames(styles.viewport, props.viewportClass)}
      >
        <div
          ref={(element) => {
            content = element;
            props.contentRef?.(element);
          }}
          role={props.role}
          class={classNames(
            styles.content,
            props.center && !measure().overflow && styles.centered,
            props.contentClass,
          )}
          style={{ gap: props.gap }}
        >
          {props.children}
        </div>
      </div>
      {arrow(1)}
    </div>
  );
}
