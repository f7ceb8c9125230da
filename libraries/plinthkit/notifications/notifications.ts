import {
  createNotificationServiceCore,
  type NotificationHandle,
  type NotificationOptions,
  type NotificationService,
} from "./notification-service";
import { signalCell } from "../utils/signal-cell";

/** A notification service whose lists and options are reactive. */
export function createNotificationService(options: { limit?: number } = {}): NotificationService {
  return createNotificationServiceCore({ ...options, cell: signalCell });
}

/** The service that `notify` and a notification host without a service of its own use. */
export const defaultNotificationService: NotificationService = createNotificationService();

/** Shows a toast through the default service. */
export function notify(options: NotificationOptions): NotificationHandle {
  return defaultNotificationService.show(options);
}
