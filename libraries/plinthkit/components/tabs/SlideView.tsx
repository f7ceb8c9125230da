import {
  createEffect,
  createMemo,
  createSignal,
  For,
  on,
  onCleanup,
  Show,
  untrack,
  type JSX,
} from "solid-js";
import { animationSpeedMedium } from "../../utils/animation-speed";
import { KeepAlive } from "../../utils/KeepAlive";
import { createScheduledTasks } from "../../utils/scheduled-tasks";
import { classNames } from "../class-names";
import styles from "./SlideView.module.css";

/** A pane: a function builds it on first display; an element is shown as it is. */
export type SlidePane = JSX.Element | (() => JSX.Element);

export interface SlideViewProps {
  /** The index of the pane shown. */
  current: number;
  children?: SlidePane | readonly SlidePane[];
  disableAnimation?: boolean;
  onAnimationEnd?: () => void;
  fillHeight?: boolean;
  /** The view scrolls itself, at most as high as its parent. */
  manageScrolling?: boolean;
}

interface Slide {
  readonly from: number;
  readonly to: number;
  readonly forwards: boolean;
  readonly started: boolean;
  readonly duration: number;
}

type PanePosition = "out-left" | "out-right" | "from-left" | "from-right" | "center";

/** Shows one of its panes and slides between them when the current index changes. */
export function SlideView(props: SlideViewProps): JSX.Element {
  const tasks = createScheduledTasks();
  const [visible, setVisible] = createSignal<readonly number[]>([untrack(() => props.current)]);
  const [slide, setSlide] = createSignal<Slide>();
  const panes = createMemo((): readonly SlidePane[] => {
    const children = props.children;
    return Array.isArray(children) ? (children as readonly SlidePane[]) : [children as SlidePane];
  });
  let view: HTMLDivElement | undefined;
  let disposed = false;
  onCleanup(() => (disposed = true));

  const settle = (to: number): void => {
    tasks.cancelAll();
    setSlide(undefined);
    setVisible([to]);
  };

  createEffect(
    on(
      () => props.current,
      (to, from) => {
        if (from === undefined || to === from) return;
        const duration = props.disableAnimation || !view ? 0 : animationSpeedMedium(view);
        settle(to);
        if (duration === 0) {
          queueMicrotask(() => {
            if (!disposed) props.onAnimationEnd?.();
          });
          return;
        }
        setVisible([from, to]);
        setSlide({ from, to, forwards: to > from, started: false, duration });
        tasks.frame(() => setSlide((now) => now && { ...now, started: true }));
        view?.scrollTo?.({ top: 0, behavior: "smooth" });
        tasks.timeout(() => {
          settle(to);
          props.onAnimationEnd?.();
        }, duration);
      },
    ),
  );

  const position = (index: number): PanePosition => {
    const now = slide();
    if (!now || (index !== now.from && index !== now.to)) return "center";
    if (index === now.from) return !now.started ? "center" : now.forwards ? "out-left" : "out-right";
    return now.started ? "center" : now.forwards ? "from-right" : "from-left";
  };

  return (
    <div
      ref={(element) => (view = element)}
      class={classNames(
        styles.view,
        slide() && styles.sliding,
        props.fillHeight && styles.fillHeight,
        props.manageScrolling && styles.scrolling,
      )}
      style={{ "--slide-duration": `${slide()?.duration ?? 0}ms` }}
    >
      <For each={panes()}>
        {(pane, index) => {
          const shown = (): boolean => visible().includes(index());
          const ever = createMemo<boolean>((was) => was || shown(), false);
          const [content] = KeepAlive(() => (typeof pane === "function" ? pane() : pane), shown);
          return (
            <div
              class={classNames(styles.pane, slide()?.started && styles.moving)}
              data-slide-position={position(index())}
              hidden={!shown()}
            >
              <Show when={ever()}>{content()}</Show>
            </div>
          );
        }}
      </For>
    </div>
  );
}
