import type { Placement, ReferenceElement } from "@floating-ui/dom";
import { createSignal, onCleanup, untrack, type JSX } from "solid-js";
import { createAction } from "../../utils/action";
import { KeepAlive } from "../../utils/KeepAlive";
import { ActionButton } from "../general/ActionButton";
import { Button, type ButtonColor, type ButtonVariant } from "../general/Button";
import { RawFloatingElementWrapper } from "../display/RawFloatingElementWrapper";
import type { FloatingVisibleReason } from "../display/floating-controller";
import { popconfirmEngine, type PopoverIconColor, type PopoverSource } from "./popconfirm-engine";
import styles from "./Popconfirm.module.css";

/** Hover delay before a popover opens or closes, in ms. */
const HOVER_DELAY = 300;

export interface PopconfirmProps {
  title?: JSX.Element;
  content?: JSX.Element;
  icon?: string;
  /** @default "text" */
  iconColor?: PopoverIconColor;
  placement?: Placement;
  trigger: (ref: (element: HTMLElement) => void) => JSX.Element;
  referenceElement?: ReferenceElement;
  allowedClickAreas?: readonly (Element | undefined)[];
  /** @default true */
  openOnClick?: boolean;
  /** @default false */
  openOnHover?: boolean;
  /** @default false */
  openOnFocus?: boolean;
  lockOpen?: boolean;
  isOpen?: boolean;
  onOpenChange?: (open: boolean) => void;
  /** "eager": built before the first opening; "destroy": dropped when the popover unmounts. */
  contentLifetime?: "eager" | "destroy" | "keep";
  onIsMountedChange?: (mounted: boolean) => void;
  onConfirm?: (signal: AbortSignal) => unknown;
  /** Returning true marks the error handled. */
  onConfirmError?: (error: unknown) => unknown;
  /** Shows the spinner on the confirm button while confirming. */
  onConfirmLoading?: boolean;
  onAbort?: () => void;
  abortText?: string;
  abortIcon?: string;
  abortColor?: ButtonColor;
  /** @default "link" */
  abortVariant?: ButtonVariant;
  confirmText?: string;
  confirmIcon?: string;
  confirmColor?: ButtonColor;
  confirmVariant?: ButtonVariant;
  children?: JSX.Element;
}

/** A popover asking to confirm: locked open while the confirmation runs, closed when it succeeds. */
export function Popconfirm(props: PopconfirmProps): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const [mounted, setMounted] = createSignal(untrack(() => props.contentLifetime === "eager"));
  const [request, setRequest] = createSignal<FloatingVisibleReason>();
  // A close request lasts until the next microtask, after which the controlled state (if any) holds again.
  const close = (): void => {
    setRequest("none");
    queueMicrotask(() => setRequest(undefined));
  };
  const confirm = createAction<unknown>({
    run: (signal) => props.onConfirm?.(signal),
    onSuccess: close,
    onError: (error) => props.onConfirmError?.(error),
  });
  const keep = (): boolean => open() || mounted() || props.contentLifetime === "eager";

  const build = (): JSX.Element => (
    <>
      {props.content}
      <div class={styles.actions}>
        <Button
          class={styles.abort}
          variant={props.abortVariant ?? "link"}
          color={props.abortColor ?? "text"}
          icon={props.abortIcon}
          disabled={confirm.pending()}
          onClick={() => {
            close();
            props.onAbort?.();
          }}
        >
          {props.abortText}
        </Button>
        <ActionButton
          action={confirm}
          showLoading={props.onConfirmLoading === true}
          icon={props.confirmIcon}
          color={props.confirmColor}
          variant={props.confirmVariant}
        >
          {props.confirmText}
        </ActionButton>
      </div>
    </>
  );
  let [title, disposeTitle] = KeepAlive(() => props.title, keep, "caller");
  let [content, disposeContent] = KeepAlive(build, keep, "caller");
  if (props.contentLifetime === "eager") {
    title();
    content();
  }

  onCleanup(() => {
    disposeTitle();
    disposeContent();
  });

  const onMountedChange = (now: boolean): void => {
    setMounted(now);
    props.onIsMountedChange?.(now);
    if (now) return;
    confirm.cancel();
    if (props.contentLifetime !== "destroy") return;
    disposeTitle();
    disposeContent();
    [title, disposeTitle] = KeepAlive(() => props.title, keep, "caller");
    [content, disposeContent] = KeepAlive(build, keep, "caller");
  };

  return (
    <RawFloatingElementWrapper<PopoverSource>
      engine={popconfirmEngine}
      snapshotSource={() => ({
        title: () => title(),
        content: () => content(),
        placement: props.placement ?? "top",
        icon: props.icon,
        iconColor: props.iconColor ?? "text",
        trapFocus: true,
        onMountedChange,
      })}
      trigger={props.trigger}
      referenceElement={props.referenceElement}
      allowedClickAreas={props.allowedClickAreas}
      openOnClick={props.openOnClick ?? true}
      openOnHover={props.openOnHover ?? false}
      openOnFocus={props.openOnFocus ?? false}
      openOnHoverDelay={HOVER_DELAY}
      closeOnHoverDelay={HOVER_DELAY}
      lockOpen={props.lockOpen === true || confirm.pending()}
      visibleReason={request() ?? (props.isOpen === undefined ? undefined : props.isOpen ? "click" : "none")}
      onOpenChange={(now) => {
        setOpen(now);
        props.onOpenChange?.(now);
      }}
    >
      {props.children}
    </RawFloatingElementWrapper>
  );
}
