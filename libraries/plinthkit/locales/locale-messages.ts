import type { PackedDate } from "../dates/packed-date";

/** The texts that the toolkit's components show, and the date text of their locale. */
export interface LocaleMessages {
  readonly locale: string;
  readonly time: {
    readonly chooseTime: string;
    readonly hours: string;
    readonly minutes: string;
    readonly endOfDay: string;
    readonly required: string;
    readonly invalid: string;
  };
  /** Carried by the English catalogue only. */
  readonly errors?: {
    readonly content: string;
    readonly retry: string;
  };
  readonly date: {
    /** Twelve names, January first. */
    readonly monthsShort: readonly string[];
    /** Seven names in display order, beginning with `weekStartsOn`. */
    readonly weekdaysShort: readonly string[];
    /** 0 = Sunday, 1 = Monday. */
    readonly weekStartsOn: 0 | 1;
    readonly previousMonth: string;
    readonly nextMonth: string;
    readonly previousYear: string;
    readonly nextYear: string;
    readonly chooseDate: string;
    format(packed: PackedDate): string;
    /** Null for blank text, false for text that is not a valid date. */
    parse(text: string): PackedDate | null | false;
  };
  readonly calendar: {
    readonly calendar: string;
    readonly today: string;
    readonly previous: string;
    readonly next: string;
    readonly goToDate: string;
    readonly view: string;
    readonly day: string;
    readonly week: string;
    readonly month: string;
    readonly allDay: string;
    openEvent(title: string, day: string, time: string): string;
    selectTime(day: string, time: string): string;
    selectDay(day: string): string;
    moreEvents(count: number): string;
  };
  readonly multilevelSelect: {
    readonly back: string;
  };
  readonly image: {
    readonly dropOrChoose: string;
    readonly choose: string;
    readonly replace: string;
    readonly clear: string;
    readonly previewAlt: string;
    readonly invalidType: string;
  };
  readonly tour: {
    readonly next: string;
    readonly previous: string;
    readonly close: string;
    readonly finish: string;
    step(n: number, total: number): string;
  };
  readonly contextMenu: {
    readonly cut: string;
    readonly copy: string;
    readonly paste: string;
    readonly selectAll: string;
  };
  readonly tableExport: {
    readonly rows: string;
    readonly export: string;
    readonly xlsx: string;
    readonly pdf: string;
  };
  readonly windowManager: {
    readonly closePanel: string;
    readonly navigation: string;
    readonly menu: string;
    readonly windows: string;
    closeWindow(title: string): string;
    openWindows(count: number): string;
  };
  readonly accessibility: {
    readonly pageActions: string;
    readonly save: string;
    readonly openOptions: string;
    readonly close: string;
    readonly columnSettings: string;
    readonly resizeColumn: string;
    readonly pagination: string;
    readonly previousPage: string;
    readonly nextPage: string;
    page(n: number): string;
    readonly scrollTabsBackward: string;
    readonly scrollTabsForward: string;
    readonly scrollPagesUp: string;
    readonly scrollPagesDown: string;
    readonly minimizeWindow: string;
    readonly maximizeWindow: string;
    readonly restoreWindow: string;
    readonly closeWindow: string;
  };
}

type Catalogue = { readonly [key: string]: unknown };

/** Freezes a catalogue and each of its sections. */
export function freezeMessages(messages: LocaleMessages): LocaleMessages {
  for (const section of Object.values(messages as unknown as Catalogue)) {
    if (typeof section === "object" && section !== null) {
      for (const value of Object.values(section)) if (Array.isArray(value)) Object.freeze(value);
      Object.freeze(section);
    }
  }
  return Object.freeze(messages);
}
