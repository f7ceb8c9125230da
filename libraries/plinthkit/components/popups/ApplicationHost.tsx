import type { JSX } from "solid-js";
import type { NotificationService } from "../../notifications/notification-service";
import { OverlayHost } from "../overlay/OverlayHost";
import { NotificationHost } from "./NotificationHost";

export interface ApplicationHostProps {
  notifications?: NotificationService;
  children?: JSX.Element;
}

/** The toasts around the overlay host around the application, in that order. */
export function ApplicationHost(props: ApplicationHostProps): JSX.Element {
  return (
    <NotificationHost service={props.notifications}>
      <OverlayHost>{props.children}</OverlayHost>
    </NotificationHost>
  );
}
