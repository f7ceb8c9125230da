import { createSignal, onCleanup, onMount, type JSX } from "solid-js";
import { classNames } from "../class-names";
import { createScrollController } from "./scroll-controller";
import { ScrollViewportContext } from "./ScrollViewportContext";
import styles from "./ScrollArea.module.css";

export interface ScrollAreaProps {
  class?: string;
  style?: JSX.CSSProperties;
  viewportClass?: string;
  "aria-label"?: string;
  viewportRef?: (element: HTMLDivElement) => void;
  children?: JSX.Element;
}

/** A scrolling box with the toolkit's scrollbars; its children can read the viewport element. */
export function ScrollArea(props: ScrollAreaProps): JSX.Element {
  const [viewport, setViewport] = createSignal<HTMLDivElement>();
  let host: HTMLDivElement | undefined;
  let content: HTMLDivElement | undefined;
  onMount(() => {
    const element = viewport();
    if (!element || !host) return;
    const controller = createScrollController({
      viewport: element,
      host,
      content,
      label: props["aria-label"],
    });
    onCleanup(controller.dispose);
  });
  return (
    <div ref={(element) => (host = element)} class={classNames(styles.host, props.class)} style={props.style}>
      <div
        ref={(element) => {
          setViewport(element);
          props.viewportRef?.(element);
        }}
        class={classNames(styles.viewport, props.viewportClass)}
        role={props["aria-label"] ? "region" : undefined}
        aria-label={props["aria-label"]}
        tabIndex={-1}
      >
        <ScrollViewportContext.Provider value={viewport}>
          <div ref={(element) => (content = element)} class={styles.content}>
            {props.children}
          </div>
        </ScrollViewportContext.Provider>
      </div>
    </div>
  );
}
