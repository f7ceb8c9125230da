import {
  batch,
  children as resolveChildren,
  createEffect,
  createMemo,
  createSignal,
  createUniqueId,
  on,
  onCleanup,
  Show,
  untrack,
  type JSX,
} from "solid-js";
import { focusTrap } from "../../focus/focus-trap";
import { registerDismissHandler } from "../../utils/global-events";
import { KeepAlive, KeepAlivePortal, useIsMounted } from "../../utils/KeepAlive";
import { preventScroll } from "../../scroll-lock/prevent-scroll";
import { classNames } from "../class-names";
import { IconButton } from "../general/Button";
import { ScrollArea } from "../layout/ScrollArea";
import type { ViewportMode } from "../layout/ViewportProvider";
import { safeAreaStyle, type ViewportMetrics } from "../layout/viewport-metrics";
import styles from "./Popup.module.css";

export type PopupSize = "auto" | "small" | "medium" | "large" | "fullscreen";
/** "eager": built before the first opening; "destroy": the content is dropped while closed. */
export type PopupContentLifetime = "eager" | "destroy" | "keep";

export interface PopupProps {
  isOpen: boolean;
  /** Asked with false to close; the owner decides. */
  onOpenChange?: (open: boolean) => void;
  onAfterClose?: () => void;
  onActivityChange?: (active: boolean) => void;
  /** @default "medium" */
  size?: PopupSize;
  title?: JSX.Element;
  ariaLabel?: string;
  /** @default true */
  showCloseButton?: boolean;
  closeLabel?: string;
  /** @default true */
  closeOnBackdropClick?: boolean;
  /** @default true */
  closeOnEscape?: boolean;
  /** @default "keep" */
  contentLifetime?: PopupContentLifetime;
  footer?: JSX.Element;
  layoutMode?: ViewportMode;
  viewport?: ViewportMetrics;
  class?: string;
  /** A CSS length, or px. */
  defaultWidth?: number | string;
  /** A CSS length, or px. */
  defaultHeight?: number | string;
  children?: JSX.Element;
}

const SIZE_CLASS: Record<PopupSize, string | undefined> = {
  auto: styles.auto,
  small: styles.small,
  medium: styles.medium,
  large: styles.large,
  fullscreen: styles.fullscreen,
};

const cssLength = (value: number | string | undefined): string | undefined =>
  typeof value === "number" ? `${value}px` : value;

const runsAnimation = (element: Element): boolean => {
  const style = getComputedStyle(element);
  const name = style.animationName;
  return !!name && name !== "none" && !/^(0s|0ms|)$/.test(style.animationDuration.trim());
};

/** A modal surface in its own layer over the page, holding focus and stopping the page's scroll while open. */
export function Popup(props: PopupProps): JSX.Element {
  const enclosing = useIsMounted();
  const titleId = createUniqueId();
  const [built, setBuilt] = createSignal(props.contentLifetime === "eager" || props.isOpen);
  const [shown, setShown] = createSignal(false);
  const [closing, setClosing] = createSignal(false);
  const [section, setSection] = createSignal<HTMLElement>();

  const finishClose = (): void => {
    if (!untrack(shown)) return;
    // Together, so that the popup never looks active again between the two.
    batch(() => {
      setShown(false);
      setClosing(false);
    });
    props.onAfterClose?.();
  };

  createEffect(
    on(
      () => props.isOpen,
      (open) => {
        if (open) {
          setBuilt(true);
          setClosing(false);
          setShown(true);
          return;
        }
        if (!shown()) return;
        setClosing(true);
        // Read once the closing classes are on the page, so that their animation is the one seen.
        queueMicrotask(() => {
          if (!untrack(closing)) return;
          const surface = untrack(section);
          if (!untrack(enclosing) || !surface?.isConnected || !runsAnimation(surface)) finishClose();
        });
      },
    ),
  );

  const [content] = KeepAlive(() => {
    const mounted = useIsMounted();
    const active = createMemo(() => mounted() && !closing());
    focusTrap({ element: section, enabled: active });
    preventScroll({ element: section, enabled: active });
    createEffect(on(active, (now) => props.onActivityChange?.(now)));
    // Registered whenever the popup is active, so that Escape never reaches the popup below it.
    createEffect(() => {
      if (!active()) return;
      onCleanup(
        registerDismissHandler(() => {
          if (props.closeOnEscape !== false) props.onOpenChange?.(false);
        }),
      );
    });
    const footer = resolveChildren(() => props.footer);
    const requestClose = (): void => props.onOpenChange?.(false);
    const hasHeader = (): boolean => props.title !== undefined || props.showCloseButton !== false;
    return (
      <KeepAlivePortal>
        <div
          class={classNames(
            styles.layer,
            props.layoutMode === "mobile" && styles.mobile,
            closing() && styles.closing,
          )}
          style={props.viewport ? safeAreaStyle(props.viewport) : undefined}
          data-plinthkit-popup-layer=""
          on:pointerdown={(event) => {
            if (event.target === event.currentTarget && props.closeOnBackdropClick !== false) requestClose();
          }}
          on:animationend={(event) => {
            if (closing() && event.target === section()) finishClose();
          }}
        >
          <section
            ref={setSection}
            class={classNames(styles.surface, SIZE_CLASS[props.size ?? "medium"], props.class)}
            style={{
              "--popup-width": cssLength(props.defaultWidth),
              "--popup-height": cssLength(props.defaultHeight),
            }}
            role="dialog"
            aria-modal="true"
            tabIndex={-1}
            aria-labelledby={props.title !== undefined ? titleId : undefined}
            aria-label={props.title === undefined ? props.ariaLabel : undefined}
          >
            <Show when={hasHeader()}>
              <header class={styles.header}>
                <h2 id={titleId} class={styles.title}>
                  {props.title}
                </h2>
                <Show when={props.showCloseButton !== false}>
                  <IconButton
                    class={styles.close}
                    icon="close"
                    variant="link"
                    color="text"
                    border="round"
                    aria-label={props.closeLabel}
                    onClick={requestClose}
                  />
                </Show>
              </header>
            </Show>
            <ScrollArea class={styles.body} viewportClass={styles.bodyViewport}>
              <Show when={props.contentLifetime !== "destroy" || mounted()}>{props.children}</Show>
            </ScrollArea>
            <Show when={footer()}>
              <footer class={styles.footer}>{footer()}</footer>
            </Show>
          </section>
        </div>
      </KeepAlivePortal>
    );
  }, shown);

  return <Show when={built()}>{content()}</Show>;
}
