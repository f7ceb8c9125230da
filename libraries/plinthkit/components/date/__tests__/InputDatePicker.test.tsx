// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import {
  enUSMessages,
  itITMessages,
  LocaleProvider,
  packDate,
  type LocaleMessages,
} from "@vantrel/plinthkit";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { addMonths, calendarSize, monthOf, monthOffset, rangeBands, weekRows } from "../calendar-month";
import { InputDatePicker, type InputDatePickerProps } from "../InputDatePicker";

beforeAll(stubResizeObserver);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const march2025 = monthOf(packDate(2025, 3, 1));

describe("calendar month", () => {
  it.each([
    [packDate(2025, 3, 1), 1, 5, 6],
    [packDate(2025, 3, 1), 0, 6, 6],
    [packDate(2026, 2, 1), 1, 6, 5],
    [packDate(2021, 2, 1), 1, 0, 4],
    // Years below 100 are years of their own, not 1900 to 1999: 1 February 50 is a Tuesday.
    [packDate(50, 2, 1), 1, 1, 5],
    [packDate(4, 2, 1), 0, 0, 5],
  ] as const)("month of %i with weeks from %i: offset %i, %i rows", (date, start, offset, rows) => {
    expect(monthOffset(monthOf(date), start)).toBe(offset);
    expect(weekRows(monthOf(date), start)).toBe(rows);
  });

  it("moves across years", () => {
    expect(addMonths(monthOf(packDate(2025, 12, 1)), 1)).toBe(monthOf(packDate(2026, 1, 1)));
    expect(addMonths(monthOf(packDate(2025, 1, 1)), -13)).toBe(monthOf(packDate(2023, 12, 1)));
  });

  it.each([
    [packDate(2025, 3, 5), packDate(2025, 3, 9), [{ row: 1, from: 2, to: 6, startCap: true, endCap: true }]],
    [
      packDate(2025, 2, 20),
      packDate(2025, 3, 4),
      [
        { row: 0, from: 5, to: 6, startCap: false, endCap: false },
        { row: 1, from: 0, to: 1, startCap: false, endCap: true },
      ],
    ],
    [packDate(2025, 4, 1), packDate(2025, 4, 9), []],
    [packDate(2025, 3, 9), packDate(2025, 3, 5), []],
  ])("draws the range %i to %i in March 2025 as %j", (start, end, bands) => {
    expect(rangeBands(march2025, 1, start, end)).toEqual(bands);
  });

  it("sizes the calendar from the rem size", () => {
    expect(calendarSize(16, true)).toEqual({ width: 7 * 40 + 22, height: 52 + 7 * 40 + 12 + 11 });
  });
});

function picker(props: InputDatePickerProps, messages: LocaleMessages = itITMessages) {
  const view = render(() => (
    <LocaleProvider messages={messages}>
      <InputDatePicker {...props} />
    </LocaleProvider>
  ));
  const day = (n: number): HTMLButtonElement =>
    view.container.querySelector(`[data-day='${n}']`) as HTMLButtonElement;
  return { view, day };
}

describe("InputDatePicker", () => {
  it("lays out March 2025 from Monday on six rows", () => {
    const { view, day } = picker({ defaultValue: packDate(2025, 3, 4) });
    expect(view.getByText("mar 2025", { exact: false })).toBeTruthy();
    const weekdays = [...view.container.querySelectorAll("[role=grid] > div")].map(
      (node) => node.textContent,
    );
    expect(weekdays.slice(0, 7)).toEqual([...itITMessages.date.weekdaysShort]);
    expect(day(1).style.gridColumn).toBe("6");
    expect(day(31).style.gridRow).toBe("7");
    expect(day(4).getAttribute("aria-pressed")).toBe("true");
  });

  it("starts on Sunday for a catalogue whose weeks do", () => {
    const { day } = picker({ defaultValue: packDate(2025, 3, 4) }, enUSMessages);
    expect(day(1).style.gridColumn).toBe(String(monthOffset(march2025, 0) + 1));
  });

  it("navigates by month and year, and by year and decade in the month panel", () => {
    const { view } = picker({ defaultValue: packDate(2025, 3, 4) });
    const title = (): string => view.container.querySelector("button[class*='title']")?.textContent ?? "";
    fireEvent.click(view.getByLabelText(itITMessages.date.nextMonth));
    expect(title()).toBe(`${itITMessages.date.monthsShort[3]} 2025`);
    fireEvent.click(view.getByLabelText(itITMessages.date.previousYear));
    expect(title()).toBe(`${itITMessages.date.monthsShort[3]} 2024`);
    fireEvent.click(view.getByText(title()));
    expect(title()).toBe("2024");
    fireEvent.click(view.getByLabelText(itITMessages.date.nextYear));
    expect(title()).toBe("2034");
    fireEvent.click(view.getByLabelText(itITMessages.date.previousMonth));
    expect(title()).toBe("2033");
    fireEvent.click(view.getByText(itITMessages.date.monthsShort[0] ?? ""));
    expect(title()).toBe(`${itITMessages.date.monthsShort[0]} 2033`);
  });

  it("stores a chosen day unless controlled, and not while read-only", () => {
    const onValueChange = vi.fn();
    const { day } = picker({ defaultValue: packDate(2025, 3, 4), onValueChange });
    fireEvent.click(day(9));
    expect(onValueChange).toHaveBeenCalledWith(packDate(2025, 3, 9));
    expect(day(9).getAttribute("aria-pressed")).toBe("true");
    cleanup();
    const controlled = picker({ value: packDate(2025, 3, 4), onValueChange });
    fireEvent.click(controlled.day(10));
    expect(controlled.day(4).getAttribute("aria-pressed")).toBe("true");
    cleanup();
    const locked = picker({ defaultValue: packDate(2025, 3, 4), readonly: true, onValueChange });
    fireEvent.click(locked.day(11));
    expect(onValueChange).toHaveBeenCalledTimes(2);
  });

  it("selects a range in two clicks, restarting on an earlier day", () => {
    const onValueChange = vi.fn();
    const { view, day } = picker({
      selectionModeRange: true,
      defaultStartDate: packDate(2025, 3, 1),
      defaultEndDate: null,
      onValueChange,
    });
    fireEvent.click(day(10));
    fireEvent.click(day(5));
    expect(onValueChange).not.toHaveBeenCalled();
    fireEvent.mouseEnter(day(20));
    expect(view.container.querySelectorAll("[class*='band']").length).toBeGreaterThan(0);
    fireEvent.click(day(20));
    expect(onValueChange).toHaveBeenCalledWith(packDate(2025, 3, 5), packDate(2025, 3, 20));
    // 5 to 20 March 2025, weeks from Monday: three week rows.
    const bands = view.container.querySelectorAll("[aria-hidden='true'][style*='grid-row']");
    expect([...bands].map((band) => (band as HTMLElement).style.gridRow)).toEqual(["3", "4", "5"]);
  });

  it("clears the provisional end 300 ms after the pointer leaves", () => {
    vi.useFakeTimers();
    const { view, day } = picker({ selectionModeRange: true, defaultStartDate: packDate(2025, 3, 1) });
    fireEvent.click(day(3));
    fireEvent.mouseEnter(day(6));
    fireEvent.mouseLeave(day(6));
    vi.advanceTimersByTime(299);
    const bands = (): number =>
      view.container.querySelectorAll("[aria-hidden='true'][style*='grid-row']").length;
    expect(bands()).toBe(1);
    vi.advanceTimersByTime(1);
    expect(bands()).toBe(0);
  });

  it("focuses the selected day through its controller", () => {
    let focus: (() => void) | undefined;
    const { day } = picker({ defaultValue: packDate(2025, 3, 4), controllerRef: (c) => (focus = c.focus) });
    focus?.();
    expect(document.activeElement).toBe(day(4));
  });
});
