import { plainCell, type CellFactory } from "../utils/cell";

export type NotificationType = "information" | "success" | "warning" | "danger";

/** What a toast shows and how it behaves. */
export interface NotificationOptions {
  text: string;
  type?: NotificationType;
  showCloseButton?: boolean;
  /** Milliseconds after which the toast starts to fade out; absent = it stays. */
  closeTimeout?: number;
  filled?: boolean;
  fadeInTransition?: boolean;
  /** Called once when the toast is closed. */
  onCloseRequest?: () => void;
}

export interface NotificationHandle {
  readonly options: () => NotificationOptions;
  close(): void;
  update(partial: Partial<NotificationOptions>): void;
}

export interface NotificationHostAttachment {
  readonly entries: () => readonly NotificationHandle[];
  dispose(): void;
}

export interface NotificationService {
  clear(): void;
  show(options: NotificationOptions): NotificationHandle;
  attach(): NotificationHostAttachment;
}

export interface NotificationServiceOptions {
  /** @default 100 */
  limit?: number;
  /** @default plain cells */
  cell?: CellFactory;
}

/** The list of toasts behind a notification host, newest last, with the oldest dropped past the limit. */
export function createNotificationServiceCore(options: NotificationServiceOptions = {}): NotificationService {
  const limit = options.limit ?? 100;
  if (!Number.isSafeInteger(limit) || limit < 1)
    throw new RangeError("Notification limit must be a positive integer");
  const cell = options.cell ?? plainCell;
  const list = cell<readonly NotificationHandle[]>([]);
  let attached = false;

  const show = (initial: NotificationOptions): NotificationHandle => {
    const current = cell<NotificationOptions>({ ...initial });
    let closed = false;
    const handle: NotificationHandle = Object.freeze({
      options: current.get,
      close: () => {
        if (closed || !list.get().includes(handle)) return;
        closed = true;
        list.set(list.get().filter((entry) => entry !== handle));
        current.get().onCloseRequest?.();
      },
      update: (partial: Partial<NotificationOptions>) => {
        if (closed || !list.get().includes(handle)) return;
        current.set({ ...current.get(), ...partial });
      },
    });
    // Dropped handles are forgotten silently: their toasts were never closed by anyone.
    const kept = limit === 1 ? [] : list.get().slice(-(limit - 1));
    list.set([...kept, handle]);
    return handle;
  };

  const attach = (): NotificationHostAttachment => {
    if (attached) throw new Error("A NotificationService supports one NotificationHost");
    attached = true;
    let disposed = false;
    return Object.freeze({
      entries: list.get,
      dispose: () => {
        if (disposed) return;
        disposed = true;
        list.set([]);
        attached = false;
      },
    });
  };

  return Object.freeze({ clear: () => list.set([]), show, attach });
}
