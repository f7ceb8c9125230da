import { For, onCleanup, type JSX } from "solid-js";
import { Portal } from "solid-js/web";
import { defaultNotificationService } from "../../notifications/notifications";
import type { NotificationService } from "../../notifications/notification-service";
import { AlertBox } from "./AlertBox";
import styles from "./NotificationHost.module.css";

export interface NotificationHostProps {
  /** @default the default notification service */
  service?: NotificationService;
  /** @default document.body */
  mount?: Node;
  children?: JSX.Element;
}

/** Shows the toasts of one notification service, newest last, in a portal above everything but floating elements. */
export function NotificationHost(props: NotificationHostProps): JSX.Element {
  const attachment = (props.service ?? defaultNotificationService).attach();
  onCleanup(attachment.dispose);
  return (
    <>
      {props.children}
      <Portal mount={props.mount}>
        <div class={styles.stack} data-plinthkit-toasts="">
          <For each={attachment.entries()}>
            {(handle) => (
              <AlertBox
                text={handle.options().text}
                type={handle.options().type}
                showCloseButton={handle.options().showCloseButton}
                closeTimeout={handle.options().closeTimeout}
                filled={handle.options().filled}
                fadeInTransition={handle.options().fadeInTransition}
                onCloseRequest={handle.close}
              />
            )}
          </For>
        </div>
      </Portal>
    </>
  );
}
