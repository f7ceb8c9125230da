import { createSignal, type Accessor } from "solid-js";
import type { OverlayHostApi } from "../overlay/overlay-context";
import type { OverlayDeactivationReason, OverlaySession } from "../overlay/overlay-engine";
import {
  datePickerEngine,
  type DatePickerPayload,
  type DatePickerPopupHandle,
  type DatePickerSelection,
} from "./date-picker-popup";

export interface DatePopupOptions {
  readonly host: OverlayHostApi;
  readonly selection: () => DatePickerSelection;
  /** Discards the field's draft. */
  dismiss(): void;
  /** Commits the field's draft: the popup lost focus or was pressed outside. */
  commit(): void;
  restoreFocus(): void;
}

/** The field's side of its calendar popup: at most one session of the date-picker engine at a time. */
export interface DatePopup {
  /** Whether the field's session is the active one. */
  readonly active: Accessor<boolean>;
  /** The shown popup, once it has connected. */
  readonly popup: Accessor<DatePickerPopupHandle | undefined>;
  open(anchor: HTMLElement): void;
  /** Asks the calendar to take focus, opening the popup first when needed. */
  focusCalendar(anchor: HTMLElement): void;
  close(): void;
}

export function createDatePopup(options: DatePopupOptions): DatePopup {
  const [active, setActive] = createSignal(false);
  const [popup, setPopup] = createSignal<DatePickerPopupHandle>();
  let current: { session: OverlaySession<DatePickerPayload>; requestFocus: () => void } | undefined;

  const open = (anchor: HTMLElement): void => {
    if (current) return;
    const [focusRequest, setFocusRequest] = createSignal(0);
    const payload: DatePickerPayload = {
      anchor,
      focusRequest,
      get selection() {
        return options.selection();
      },
      connect: (handle) => {
        if (current?.session !== session) return () => undefined;
        setPopup(handle);
        return () => {
          if (popup() === handle) setPopup(undefined);
        };
      },
      dismiss: () => options.dismiss(),
      restoreFocus: () => options.restoreFocus(),
    };
    const session: OverlaySession<DatePickerPayload> = Object.freeze({
      id: Symbol("date-picker"),
      engine: datePickerEngine,
      pool: null,
      payload,
      close: (reason: OverlayDeactivationReason) => {
        if (current?.session !== session) return;
        current = undefined;
        setActive(false);
        setPopup(undefined);
        if (reason === "outside") options.commit();
      },
    });
    current = { session, requestFocus: () => setFocusRequest((n) => n + 1) };
    setActive(true);
    options.host.activate(session);
  };

  const close = (): void => {
    const entry = current;
    if (!entry) return;
    options.host.deactivate(entry.session, "programmatic", false);
    // A session that is no longer the host's active one is closed here.
    entry.session.close("programmatic", false);
  };

  return Object.freeze({
    active,
    popup,
    open,
    focusCalendar: (anchor: HTMLElement) => {
      open(anchor);
      current?.requestFocus();
    },
    close,
  });
}
