import { createSignal, onMount, untrack, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { focusTrap } from "../../utils/focus-trap";
import { preventScroll } from "../../utils/prevent-scroll";
import { classNames } from "../class-names";
import styles from "./DatePickerPopup.module.css";
import type { DatePickerController } from "./InputDatePicker";

const PADDING = 8;

/** Whether the calendar must fill the window: too wide for it, or too tall for the space above and below. */
export function needsFullScreen(
  preferred: { width: number; height: number },
  anchor: { top: number; bottom: number },
  window: { width: number; height: number },
): boolean {
  const above = anchor.top - 2 * PADDING;
  const below = window.height - anchor.bottom - 2 * PADDING;
  return preferred.width + 16 > window.width - 2 * PADDING || preferred.height > Math.max(above, below);
}

export interface DatePickerPopupProps {
  id: string;
  anchor: HTMLElement;
  /** Renders the calendar; it hands back its controller. */
  calendar: (controllerRef: (controller: DatePickerController) => void, fill: () => boolean) => JSX.Element;
  /** Called with the popup element once it is in the page. */
  popupRef: (element: HTMLElement) => void;
  onEscape: () => void;
  onFocusLeave: (next: Element | null) => void;
}

/** The calendar's dialog: under the field, or full screen and modal where it does not fit. */
export function DatePickerPopup(props: DatePickerPopupProps): JSX.Element {
  const messages = useMessages();
  const [controller, setController] = createSignal<DatePickerController>();
  const [fullScreen, setFullScreen] = createSignal(false);
  const [position, setPosition] = createSignal({ top: 0, left: 0 });
  let surface: HTMLDivElement | undefined;

  onMount(() => {
    const rect = props.anchor.getBoundingClientRect();
    const preferred = controller()?.preferredSize() ?? { width: 0, height: 0 };
    const full = needsFullScreen(preferred, rect, { width: window.innerWidth, height: window.innerHeight });
    setFullScreen(full);
    const below = window.innerHeight - rect.bottom >= preferred.height + PADDING;
    setPosition({
      top: below ? rect.bottom : Math.max(PADDING, rect.top - preferred.height),
      left: Math.max(PADDING, Math.min(rect.left, window.innerWidth - preferred.width - PADDING)),
    });
    if (full) controller()?.focus();
  });
  focusTrap({ element: () => surface, enabled: fullScreen, restoreFocus: false });
  preventScroll({ enabled: fullScreen });

  return (
    <div
      ref={(element) => {
        surface = element;
        props.popupRef(element);
      }}
      id={props.id}
      role="dialog"
      aria-label={messages.date.chooseDate}
      aria-modal={fullScreen() ? "true" : undefined}
      class={classNames(styles.popup, fullScreen() && styles.fullScreen)}
      style={fullScreen() ? undefined : { top: `${position().top}px`, left: `${position().left}px` }}
      on:keydown={(event) => {
        if (event.key !== "Escape") return;
        event.preventDefault();
        event.stopPropagation();
        props.onEscape();
      }}
      on:focusout={(event) => {
        const next = event.relatedTarget as Element | null;
        if (next && surface?.contains(next)) return;
        if (fullScreen() && next === null) return;
        props.onFocusLeave(next);
      }}
    >
      <div class={styles.header}>
        <span>{messages.date.chooseDate}</span>
        <button
          type="button"
          class={styles.close}
          aria-label={messages.accessibility.close}
          on:click={() => props.onEscape()}
        >
          <span class="material-symbols-outlined" aria-hidden="true">
            close
          </span>
        </button>
      </div>
      {untrack(() => props.calendar(setController, fullScreen))}
    </div>
  );
}
