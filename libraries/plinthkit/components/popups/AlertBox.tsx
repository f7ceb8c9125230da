import { createEffect, createMemo, createSignal, onCleanup, Show, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import type { NotificationOptions, NotificationType } from "../../notifications/notification-service";
import { classNames } from "../class-names";
import { IconButton } from "../general/Button";
import styles from "./AlertBox.module.css";

/** Time between the start of a toast's fade-out and its removal, in ms. */
export const TOAST_FADE_OUT_MS = 1000;

interface TypeLook {
  readonly icon: string;
  readonly role: "status" | "alert";
  readonly live: "polite" | "assertive";
  readonly class: string | undefined;
}

const LOOK: Record<NotificationType, TypeLook> = {
  information: { icon: "info", role: "status", live: "polite", class: styles.information },
  success: { icon: "check_circle", role: "status", live: "polite", class: styles.success },
  warning: { icon: "warning", role: "alert", live: "polite", class: styles.warning },
  danger: { icon: "cancel", role: "alert", live: "assertive", class: styles.danger },
};

/** One toast: an icon and a text in the type's colors, fading out after its close timeout. */
export function AlertBox(props: NotificationOptions): JSX.Element {
  const messages = useMessages();
  const look = (): TypeLook => LOOK[props.type ?? "information"];
  const [fading, setFading] = createSignal(false);

  // Memos, so that an update of the toast's other options does not restart its timers.
  const closeTimeout = createMemo(() => props.closeTimeout);
  const closeRequest = createMemo(() => props.onCloseRequest);
  createEffect(() => {
    const timeout = closeTimeout();
    const onCloseRequest = closeRequest();
    setFading(false);
    if (timeout === undefined || !onCloseRequest) return;
    let removeTimer: ReturnType<typeof setTimeout> | undefined;
    const fadeTimer = setTimeout(() => {
      setFading(true);
      removeTimer = setTimeout(onCloseRequest, TOAST_FADE_OUT_MS);
    }, timeout);
    onCleanup(() => {
      clearTimeout(fadeTimer);
      clearTimeout(removeTimer);
    });
  });

  return (
    <div
      class={classNames(
        styles.box,
        look().class,
        props.filled && styles.filled,
        props.fadeInTransition && styles.fadeIn,
        fading() && styles.fading,
      )}
      role={look().role}
      aria-live={look().live}
      data-fading={fading() ? "" : undefined}
    >
      <span class={classNames("material-symbols-outlined", styles.icon)} aria-hidden="true">
        {look().icon}
      </span>
      <span class={styles.text}>{props.text}</span>
      <Show when={props.showCloseButton}>
        <IconButton
          icon="close"
          color="text-inherit"
          variant="link"
          size="small"
          aria-label={messages.accessibility.close}
          onClick={() => props.onCloseRequest?.()}
        />
      </Show>
    </div>
  );
}
