import { createEffect, createSignal, createUniqueId, on, onCleanup, Show, untrack, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { animationSpeedFast } from "../../utils/animation-speed";
import { isVisibleFocusable, tabbableElements } from "../../focus/focus-navigation";
import { focusTrap } from "../../focus/focus-trap";
import { registerDismissHandler } from "../../utils/global-events";
import type { PackedDate } from "../../dates/packed-date";
import { preventScroll } from "../../scroll-lock/prevent-scroll";
import { remToPx } from "../../utils/remToPx";
import { classNames } from "../class-names";
import type { FloatingAnimation } from "../display/floating-placement";
import { RawFloatingElement } from "../display/RawFloatingElement";
import { defineOverlayEngine, type OverlayEngineProps } from "../overlay/overlay-engine";
import { calendarSize } from "./calendar-month";
import { calendarMiddleware, CALENDAR_FIT, type CalendarFitData } from "./calendar-fit";
import { InputDatePicker, type DatePickerController } from "./InputDatePicker";
import styles from "./date-picker-popup.module.css";

type DateValue = PackedDate | null;

/** What the calendar shows and how a choice goes back to the field. */
export type DatePickerSelection =
  | { readonly kind: "single"; readonly value: DateValue; select(value: DateValue): void }
  | {
      readonly kind: "range";
      readonly start: DateValue;
      readonly end: DateValue;
      select(start: DateValue, end: DateValue): void;
    };

/** The open popup as its field sees it. */
export interface DatePickerPopupHandle {
  readonly element: HTMLElement;
  focusCalendar(): void;
}

/** The session payload of a date field; `selection` is read reactively. */
export interface DatePickerPayload {
  readonly anchor: HTMLElement;
  /** Counts the field's requests to move focus into the calendar (ArrowDown); 0 at the session's start. */
  readonly focusRequest: () => number;
  readonly selection: DatePickerSelection;
  connect(popup: DatePickerPopupHandle): () => void;
  /** Discards the field's draft. */
  dismiss(): void;
  restoreFocus(): void;
}

const fade: FloatingAnimation = (_result, style) => {
  style["opacity"] = "0";
  style["transition"] = "opacity var(--animation-speed-fast) var(--animation-timing-function)";
};
const shown: FloatingAnimation = (_result, style) => {
  style["opacity"] = "1";
  style["transition"] = "opacity var(--animation-speed-fast) var(--animation-timing-function)";
};
const fastSpeed = (): number => animationSpeedFast();

function DatePickerOverlay(props: OverlayEngineProps<DatePickerPayload>): JSX.Element {
  const messages = useMessages();
  const rem = remToPx();
  const id = `plinthkit-date-picker-${createUniqueId()}`;
  const [fullScreen, setFullScreen] = createSignal(false);
  const [visible, setVisible] = createSignal(false);
  const [room, setRoom] = createSignal<{ width: number; height: number }>();
  const [surface, setSurface] = createSignal<HTMLElement>();
  const [header, setHeader] = createSignal<HTMLElement>();
  let calendar: DatePickerController | undefined;
  let focusPending = false;

  const payload = (): DatePickerPayload | undefined => props.session?.payload;
  const preferred = () => calendarSize(rem(), false);
  const middleware = calendarMiddleware(preferred, ({ availableWidth, availableHeight }) => {
    setRoom({ width: availableWidth, height: availableHeight });
  });
  const focusCalendar = (): void => {
    if (!visible()) {
      focusPending = true;
      return;
    }
    focusPending = false;
    calendar?.focus();
  };
  const closeWith = (reason: "escape" | "outside"): void => {
    const current = payload();
    if (!props.open || !current) return;
    props.close(reason);
    if (reason === "escape") {
      current.dismiss();
      current.restoreFocus();
    }
  };

  // A new session starts hidden; a focus request made before it shows is kept for when it does.
  createEffect(
    on(
      () => props.session,
      (session) => {
        setVisible(false);
        setFullScreen(false);
        focusPending = false;
        if (!session) return;
        if (untrack(session.payload.focusRequest) > 0) focusCalendar();
        createEffect(on(session.payload.focusRequest, focusCalendar, { defer: true }));
      },
    ),
  );
  createEffect(() => {
    const session = props.session;
    const element = surface();
    if (session && element) onCleanup(session.payload.connect({ element, focusCalendar }));
  });
  createEffect(() => {
    if (!props.open) return;
    onCleanup(
      registerDismissHandler(() => {
        closeWith("escape");
        return true;
      }),
    );
  });
  const modal = (): boolean => props.open && visible() && fullScreen();
  // The trap moves no focus of its own: the calendar takes it when the popup shows.
  focusTrap({
    element: surface,
    enabled: modal,
    restoreFocus: false,
    onInitialFocus: (event) => event.preventDefault(),
  });
  preventScroll({ enabled: modal });

  const calendarLimit = (): { width?: number; height?: number } => {
    const limit = room();
    if (fullScreen() || !limit) return {};
    return { width: limit.width, height: Math.max(0, limit.height - (header()?.offsetHeight ?? 0)) };
  };

  return (
    <RawFloatingElement
      visibleReason={props.open && payload() ? "programmatic" : "none"}
      referenceElement={payload()?.anchor}
      allowedClickAreas={[payload()?.anchor]}
      placement="bottom-start"
      middleware={middleware}
      autoUpdate
      dismissible={false}
      animation={fade}
      animationShow={shown}
      animationHide={fade}
      showRemoveTransitionDelay={fastSpeed}
      realUnmountDelay={fastSpeed}
      forceFloatingElementUpdate={() => [rem(), preferred().width, preferred().height]}
      onCompute={(result) => {
        const data = result.middlewareData[CALENDAR_FIT] as CalendarFitData | undefined;
        setFullScreen(data?.fullScreen === true);
      }}
      onVisible={() => {
        setVisible(true);
        if (focusPending || fullScreen()) focusCalendar();
      }}
      onFloatingElementVisibleReasonChange={(reason) => {
        if (reason === "none") closeWith("outside");
      }}
      onMount={() => props.release("mounted")}
      onUnmount={() => {
        setVisible(false);
        props.release("unmounted");
      }}
    >
      <div
        ref={setSurface}
        id={id}
        role="dialog"
        tabIndex={-1}
        aria-label={messages.date.chooseDate}
        aria-modal={fullScreen() ? "true" : undefined}
        class={classNames(styles.popup, fullScreen() && styles.fullScreen)}
        on:keydown={(event) => {
          // The floating calendar lives in the overlay host, away from its field: Tab past either end
          // would land wherever the host sits (behind a dialog, say), so it goes back to the field.
          if (event.key !== "Tab" || event.defaultPrevented || fullScreen()) return;
          const element = surface();
          const anchor = payload()?.anchor;
          if (!element || !anchor) return;
          const stops = tabbableElements(element).filter(isVisibleFocusable);
          const edge = event.shiftKey ? stops[0] : stops[stops.length - 1];
          if (stops.length > 0 && document.activeElement !== edge && element.contains(document.activeElement))
            return;
          event.preventDefault();
          anchor.focus();
        }}
        on:focusout={(event) => {
          const next = event.relatedTarget as Node | null;
          if (fullScreen() || (next && surface()?.contains(next)) || next === payload()?.anchor) return;
          closeWith("outside");
        }}
      >
        <div ref={setHeader} class={styles.header}>
          <span>{messages.date.chooseDate}</span>
          <button
            type="button"
            class={styles.close}
            aria-label={messages.accessibility.close}
            on:click={() => closeWith("escape")}
          >
            <span class="material-symbols-outlined" aria-hidden="true">
              close
            </span>
          </button>
        </div>
        <Show when={props.session} keyed>
          {(session) => (
            <PopupCalendar
              selection={session.payload.selection}
              fill={fullScreen()}
              limit={calendarLimit()}
              controllerRef={(controller) => (calendar = controller)}
            />
          )}
        </Show>
      </div>
    </RawFloatingElement>
  );
}

interface PopupCalendarProps {
  readonly selection: DatePickerSelection;
  readonly fill: boolean;
  readonly limit: { width?: number; height?: number };
  controllerRef(controller: DatePickerController): void;
}

/** The calendar of one session, in the mode of its field. */
function PopupCalendar(props: PopupCalendarProps): JSX.Element {
  const common = {
    hideBorders: true,
    get fill() {
      return props.fill;
    },
    get maxWidth() {
      return props.limit.width;
    },
    get maxHeight() {
      return props.limit.height;
    },
    controllerRef: (controller: DatePickerController) => props.controllerRef(controller),
  };
  const selection = props.selection;
  if (selection.kind === "range")
    return (
      <InputDatePicker
        {...common}
        selectionModeRange
        startDate={range(props.selection).start}
        endDate={range(props.selection).end}
        onValueChange={(start, end) => selection.select(start, end ?? null)}
      />
    );
  return (
    <InputDatePicker
      {...common}
      value={single(props.selection).value}
      onValueChange={(value) => selection.select(value)}
    />
  );
}

type RangeSelection = Extract<DatePickerSelection, { kind: "range" }>;
type SingleSelection = Extract<DatePickerSelection, { kind: "single" }>;
const range = (selection: DatePickerSelection): RangeSelection => selection as RangeSelection;
const single = (selection: DatePickerSelection): SingleSelection => selection as SingleSelection;

/** The calendar popup of date fields: under the field where it fits, else full screen and modal. */
export const datePickerEngine = defineOverlayEngine("date-picker", DatePickerOverlay);
