import type { ComputePositionReturn, Middleware, Placement, ReferenceElement } from "@floating-ui/dom";
import { createEffect, createSignal, on, onCleanup, Show, untrack, type Accessor, type JSX } from "solid-js";
import { KeepAlivePortal, useIsMounted } from "../../utils/KeepAlive";
import { observeDocumentMouseDown, registerDismissHandler } from "../../utils/global-events";
import {
  createFloatingController,
  DEFAULT_SHOW_REMOVE_TRANSITION_DELAY,
  type FloatingVisibleReason,
} from "./floating-controller";
import { browserFloatingPlatform, type FloatingAnimation, type FloatingStyle } from "./floating-placement";
import { classNames } from "../class-names";
import styles from "./RawFloatingElement.module.css";

export interface RawFloatingElementProps {
  visibleReason?: FloatingVisibleReason;
  referenceElement?: ReferenceElement | undefined;
  placement?: Placement;
  middleware?: (Middleware | null | undefined | false)[];
  autoUpdate?: boolean;
  additionalStyle?: FloatingStyle;
  animation?: FloatingAnimation;
  animationShow?: FloatingAnimation;
  animationHide?: FloatingAnimation;
  onCompute?: (result: ComputePositionReturn) => void;
  /** @default () => 500 */
  showRemoveTransitionDelay?: Accessor<number>;
  realUnmountDelay?: Accessor<number | undefined>;
  blockExternalInteractionsOnClick?: boolean;
  allowedClickAreas?: readonly (Element | undefined)[];
  /** @default true */
  dismissible?: boolean;
  lockOpen?: boolean;
  onFloatingElementVisibleReasonChange?: (reason: FloatingVisibleReason) => void;
  /** Read in an effect: each change repositions. */
  forceFloatingElementUpdate?: () => unknown;
  onMount?: () => void;
  onUnmount?: () => void;
  onVisible?: () => void;
  onOpen?: () => void;
  onClose?: () => void;
  onFloatingElementMouseEnter?: (event: MouseEvent) => void;
  onFloatingElementMouseLeave?: (event: MouseEvent) => void;
  floatingElementContainerClass?: string;
  children?: JSX.Element;
}

/** One element positioned over the page against a reference, in its own layer at the top of the stack. */
export function RawFloatingElement(props: RawFloatingElementProps): JSX.Element {
  const mountedContent = useIsMounted();
  const [reason, setReason] = createSignal<FloatingVisibleReason>("none");
  const [layerMounted, setLayerMounted] = createSignal(false);
  const [everMounted, setEverMounted] = createSignal(false);
  let container: HTMLDivElement | undefined;

  const controller = createFloatingController({
    platform: browserFloatingPlatform,
    reference: () => props.referenceElement,
    floating: () => container,
    request: () => ({ placement: props.placement, middleware: props.middleware }),
    autoUpdate: () => props.autoUpdate ?? false,
    additionalStyle: () => props.additionalStyle,
    animation: () => props.animation,
    animationShow: () => props.animationShow,
    animationHide: () => props.animationHide,
    showRemoveTransitionDelay: () =>
      props.showRemoveTransitionDelay?.() ?? DEFAULT_SHOW_REMOVE_TRANSITION_DELAY,
    realUnmountDelay: () => props.realUnmountDelay?.(),
    lockOpen: () => props.lockOpen ?? false,
    setMounted: (mounted) => {
      if (mounted) setEverMounted(true);
      setLayerMounted(mounted);
    },
    applyStyle: (style) => {
      if (!container) return;
      container.style.cssText = "";
      for (const [name, value] of Object.entries(style)) container.style.setProperty(name, value);
    },
    events: {
      onCompute: (result) => props.onCompute?.(result),
      onMount: () => props.onMount?.(),
      onUnmount: () => props.onUnmount?.(),
      onVisible: () => props.onVisible?.(),
      onOpen: () => props.onOpen?.(),
      onClose: () => props.onClose?.(),
    },
  });
  onCleanup(controller.dispose);

  createEffect(() => setReason(mountedContent() ? (props.visibleReason ?? "none") : "none"));
  createEffect(
    on(reason, (now, before) => {
      // A first "none" is no change: the element starts hidden.
      if (before === undefined && now === "none") return;
      props.onFloatingElementVisibleReasonChange?.(now);
      controller.setReason(now);
    }),
  );
  createEffect(on(() => props.lockOpen, controller.lockChanged, { defer: true }));
  createEffect(on(() => props.forceFloatingElementUpdate?.(), controller.update, { defer: true }));

  // Outside presses and Escape close the element only while it shows.
  createEffect(() => {
    if (reason() === "none") return;
    const stopMouse = observeDocumentMouseDown((event) => {
      const target = event.target as Node | null;
      if (target && container?.contains(target)) return;
      if (target && (props.allowedClickAreas ?? []).some((area) => area?.contains(target))) return;
      setReason("none");
    });
    onCleanup(stopMouse);
    if (untrack(() => props.dismissible) === false) return;
    onCleanup(
      registerDismissHandler(() => {
        if (untrack(reason) === "none") return false;
        if (props.lockOpen) return true;
        setReason("none");
        return true;
      }),
    );
  });

  return (
    <Show when={everMounted()}>
      <KeepAlivePortal>
        <div
          class={classNames(
            styles.layer,
            props.blockExternalInteractionsOnClick === true && reason() === "click" && styles.blocking,
          )}
          hidden={!layerMounted()}
          inert={reason() === "none"}
          data-plinthkit-floating-layer=""
        >
          <div
            ref={(element) => (container = element)}
            class={classNames(
              styles.container,
              props.floatingElementContainerClass,
              reason() !== "none" && styles.shown,
            )}
            onMouseEnter={(event) => props.onFloatingElementMouseEnter?.(event)}
            onMouseLeave={(event) => props.onFloatingElementMouseLeave?.(event)}
          >
            {props.children}
          </div>
        </div>
      </KeepAlivePortal>
    </Show>
  );
}
