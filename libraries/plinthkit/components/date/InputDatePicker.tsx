import {
  createEffect,
  createMemo,
  createSignal,
  For,
  Index,
  on,
  onCleanup,
  Show,
  untrack,
  type JSX,
} from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { isPackedDateEmpty, packedToday, type PackedDate } from "../../dates/packed-date";
import { remToPx } from "../../utils/remToPx";
import { classNames } from "../class-names";
import {
  addMonths,
  calendarSize,
  dayDate,
  daysInVisibleMonth,
  monthOf,
  monthOffset,
  rangeBands,
  visibleMonthIndex,
  visibleYear,
  weekRows,
  type VisibleMonth,
} from "./calendar-month";
import { createDateFieldState } from "./date-field-state";
import { dateFieldOptions, type DateValueProps } from "./date-value-props";
import styles from "./InputDatePicker.module.css";

type DateValue = PackedDate | null;

export interface DatePickerController {
  readonly preferredSize: () => { width: number; height: number };
  focus(): void;
}

export interface InputDatePickerProps extends DateValueProps {
  hideBorders?: boolean;
  fill?: boolean;
  maxWidth?: number;
  maxHeight?: number;
  onValidationCompleted?: (ok: boolean) => void;
  onStartValidationCompleted?: (ok: boolean) => void;
  onEndValidationCompleted?: (ok: boolean) => void;
  controllerRef?: (controller: DatePickerController) => void;
}

// How long a provisional range end survives the pointer leaving its day.
const HOVER_CLEAR_MS = 300;
const CELLS = 42;

/** A month calendar with month and year navigation and, in range mode, two-click range selection. */
export function InputDatePicker(props: InputDatePickerProps): JSX.Element {
  const messages = useMessages();
  const range = props.selectionModeRange === true;
  const state = createDateFieldState({
    ...dateFieldOptions(
      props,
      () => messages,
      () => undefined,
    ),
    onValidated: (ok, startOk, endOk) => {
      props.onValidationCompleted?.(ok);
      if (range) {
        props.onStartValidationCompleted?.(startOk);
        props.onEndValidationCompleted?.(endOk);
      }
    },
  });
  const today = packedToday();
  const rem = remToPx();
  const weekStartsOn = (): 0 | 1 => messages.date.weekStartsOn;
  const anchorDate = (): DateValue => state.first();
  const [month, setMonth] = createSignal<VisibleMonth>(monthOf(untrack(anchorDate) ?? today));
  const [panelOpen, setPanelOpen] = createSignal(false);
  const [pending, setPending] = createSignal<DateValue>(null);
  const [hover, setHover] = createSignal<DateValue>(null);
  let hoverTimer: ReturnType<typeof setTimeout> | undefined;
  onCleanup(() => clearTimeout(hoverTimer));

  createEffect(
    on(
      anchorDate,
      (value) => {
        if (value === null || isPackedDateEmpty(value)) return;
        setMonth(monthOf(value));
        setPanelOpen(false);
      },
      { defer: true },
    ),
  );

  const offset = (): number => monthOffset(month(), weekStartsOn());
  const days = (): number => daysInVisibleMonth(month());
  // The grid keeps its height while the month panel covers it.
  const rows = createMemo<number>(
    (previous) => (panelOpen() ? previous : weekRows(month(), weekStartsOn())),
    weekRows(untrack(month), untrack(weekStartsOn)),
  );
  const cellDate = (index: number): DateValue => {
    const day = index - offset() + 1;
    return day >= 1 && day <= days() ? dayDate(month(), day) : null;
  };
  const blocked = (): boolean => props.disabled === true || props.readonly === true;

  const choose = (date: PackedDate): void => {
    if (blocked()) return;
    if (!range) return state.choose(date, null);
    const start = pending();
    if (start === null || date < start) {
      setPending(date);
      return;
    }
    setPending(null);
    setHover(null);
    state.choose(start, date);
  };
  const hoverDay = (date: PackedDate): void => {
    clearTimeout(hoverTimer);
    if (pending() !== null) setHover(date);
  };
  const leaveDay = (): void => {
    clearTimeout(hoverTimer);
    hoverTimer = setTimeout(() => setHover(null), HOVER_CLEAR_MS);
  };

  const rangeStart = (): DateValue => pending() ?? (range ? state.first() : null);
  const rangeEnd = (): DateValue => (pending() !== null ? hover() : range ? state.second() : null);
  const bands = createMemo(() => rangeBands(month(), weekStartsOn(), rangeStart(), rangeEnd()));

  const isSelected = (date: DateValue): boolean =>
    date !== null &&
    (range
      ? date === state.first() || date === state.second() || date === pending()
      : date === state.first());

  const step = (months: number): void => {
    setMonth((current) => addMonths(current, panelOpen() ? months * 12 : months));
  };
  const yearStep = (years: number): void => {
    setMonth((current) => addMonths(current, (panelOpen() ? 10 : 1) * years * 12));
  };

  let grid: HTMLDivElement | undefined;
  let title: HTMLButtonElement | undefined;
  let panel: HTMLDivElement | undefined;
  const preferredSize = (): { width: number; height: number } =>
    calendarSize(rem(), props.hideBorders !== true);
  props.controllerRef?.(
    Object.freeze({
      preferredSize,
      focus: () => {
        setPanelOpen(false);
        const target =
          grid?.querySelector<HTMLButtonElement>("[aria-pressed='true']") ??
          grid?.querySelector<HTMLButtonElement>("[aria-current='date']") ??
          grid?.querySelector<HTMLButtonElement>("[data-day='1']");
        target?.focus();
      },
    }),
  );
  const chooseMonth = (index: number): void => {
    const hadFocus = panel?.contains(document.activeElement) === true;
    setMonth(visibleYear(month()) * 16 + index);
    setPanelOpen(false);
    if (hadFocus) title?.focus();
  };

  const headerButton = (icon: string, label: string, onClick: () => void): JSX.Element => (
    <button
      type="button"
      class={styles.navigate}
      aria-label={label}
      disabled={props.disabled}
      on:click={onClick}
    >
      <span class="material-symbols-outlined" aria-hidden="true">
        {icon}
      </span>
    </button>
  );

  return (
    <div
      class={classNames(
        styles.picker,
        props.hideBorders !== true && styles.bordered,
        props.fill === true && styles.fill,
      )}
      style={{
        "--cell": `${2 * rem() + 8}px`,
        "max-width": props.maxWidth === undefined ? undefined : `${props.maxWidth}px`,
        "max-height": props.maxHeight === undefined ? undefined : `${props.maxHeight}px`,
      }}
      aria-invalid={state.invalid()}
    >
      <div class={styles.header}>
        {headerButton("keyboard_double_arrow_left", messages.date.previousYear, () => yearStep(-1))}
        {headerButton("keyboard_arrow_left", messages.date.previousMonth, () => step(-1))}
        <button
          type="button"
          ref={(element) => (title = element)}
          class={styles.title}
          disabled={props.disabled}
          on:click={() => setPanelOpen((open) => !open)}
        >
          {panelOpen()
            ? String(visibleYear(month()))
            : `${messages.date.monthsShort[visibleMonthIndex(month())] ?? ""} ${visibleYear(month())}`}
        </button>
        {headerButton("keyboard_arrow_right", messages.date.nextMonth, () => step(1))}
        {headerButton("keyboard_double_arrow_right", messages.date.nextYear, () => yearStep(1))}
      </div>
      <div class={styles.body}>
        <div
          ref={(element) => (grid = element)}
          class={styles.grid}
          style={{ "grid-template-rows": `repeat(${rows() + 1}, var(--cell))` }}
          role="grid"
        >
          <For each={messages.date.weekdaysShort}>{(name) => <div class={styles.weekday}>{name}</div>}</For>
          <For each={bands()}>
            {(band) => (
              <div
                class={classNames(
                  styles.band,
                  band.startCap && styles.bandStart,
                  band.endCap && styles.bandEnd,
                )}
                style={{ "grid-row": `${band.row + 2}`, "grid-column": `${band.from + 1} / ${band.to + 2}` }}
                aria-hidden="true"
              />
            )}
          </For>
          <Index each={Array.from({ length: CELLS }, (_, index) => index)}>
            {(index) => {
              const date = (): DateValue => cellDate(index());
              return (
                <button
                  type="button"
                  class={classNames(
                    styles.day,
                    date() === today && styles.today,
                    isSelected(date()) && styles.selected,
                  )}
                  style={{
                    "grid-row": `${Math.floor(index() / 7) + 2}`,
                    "grid-column": `${(index() % 7) + 1}`,
                  }}
                  hidden={date() === null || Math.floor(index() / 7) >= rows()}
                  data-day={date() === null ? undefined : index() - offset() + 1}
                  aria-current={date() === today ? "date" : undefined}
                  aria-pressed={isSelected(date())}
                  disabled={props.disabled}
                  on:click={() => {
                    const chosen = date();
                    if (chosen !== null) choose(chosen);
                  }}
                  onMouseEnter={() => {
                    const hovered = date();
                    if (hovered !== null) hoverDay(hovered);
                  }}
                  onMouseLeave={leaveDay}
                >
                  {date() === null ? "" : index() - offset() + 1}
                </button>
              );
            }}
          </Index>
        </div>
        <Show when={panelOpen()}>
          <div ref={(element) => (panel = element)} class={styles.months}>
            <For each={messages.date.monthsShort}>
              {(name, index) => (
                <button
                  type="button"
                  class={classNames(styles.month, index() === visibleMonthIndex(month()) && styles.current)}
                  disabled={props.disabled}
                  on:click={() => chooseMonth(index())}
                >
                  {name}
                </button>
              )}
            </For>
          </div>
        </Show>
      </div>
    </div>
  );
}
