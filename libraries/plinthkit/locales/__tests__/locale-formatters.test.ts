import { createComponent, createRoot, createSignal, type JSX } from "solid-js";
import { describe, expect, it } from "vitest";
import { packDate } from "../../dates/packed-date";
import { enUSMessages } from "../en-US";
import { itITMessages } from "../it-IT";
import { createLocaleFormatters, type LocaleFormatters } from "../locale-formatters";
import { LocaleProvider, useFormatters, useMessages } from "../LocaleProvider";
import type { LocaleMessages } from "../locale-messages";

describe("locale formatters", () => {
  const italian = createLocaleFormatters(itITMessages, "UTC");

  it.each([
    ["1234567.500", "1.234.567,5"],
    ["12.000", "12"],
    ["-0.5", "-0,5"],
    ["-1234.05", "-1.234,05"],
    ["123456789012345678901234567890.1", "123.456.789.012.345.678.901.234.567.890,1"],
    ["0", "0"],
  ])("writes the decimal %j as %j", (text, shown) => {
    expect(italian.decimal(text)).toBe(shown);
  });

  it.each(["1,5", "+1", "1.", ".5", "", " 1", "1e3"])("refuses the decimal %j", (text) => {
    expect(() => italian.decimal(text)).toThrow(new RangeError("Expected a plain decimal string"));
  });

  it("formats numbers, dates and date-times in the locale and zone", () => {
    expect(italian.number.format(1234.5)).toBe("1.234,5");
    expect(italian.integer.format(1234.4)).toBe("1.234");
    expect(italian.date(packDate(2025, 3, 7))).toBe("07/03/2025");
    expect(italian.dateTime.format(Date.UTC(2025, 2, 7, 9, 5))).toBe("07/03/2025, 09:05");
    const rome = createLocaleFormatters(itITMessages, "Europe/Rome");
    expect(
      rome.createDateTimeFormatter({ hour: "2-digit", minute: "2-digit" }).format(Date.UTC(2025, 2, 7, 9, 5)),
    ).toBe("10:05");
    expect(italian.createNumberFormatter({ minimumFractionDigits: 2 }).format(1000)).toBe("1.000,00");
    expect(Object.isFrozen(italian)).toBe(true);
  });

  it("makes each engine formatter at its first use, and only once", () => {
    const made = { NumberFormat: 0, DateTimeFormat: 0 };
    const originals = { NumberFormat: Intl.NumberFormat, DateTimeFormat: Intl.DateTimeFormat };
    for (const kind of ["NumberFormat", "DateTimeFormat"] as const) {
      Object.assign(Intl, {
        [kind]: new Proxy(originals[kind], {
          construct: (target, args: unknown[]) => {
            made[kind]++;
            return Reflect.construct(target, args) as object;
          },
        }),
      });
    }
    try {
      const fresh = createLocaleFormatters(itITMessages, "UTC");
      expect(made).toEqual({ NumberFormat: 0, DateTimeFormat: 0 });
      expect(fresh.number).toBe(fresh.number);
      expect(fresh.dateTime).toBe(fresh.dateTime);
      expect(fresh.decimal("1234.5")).toBe("1.234,5");
      const numbers = made.NumberFormat;
      expect(fresh.decimal("-2.25")).toBe("-2,25");
      expect(fresh.integer.format(7)).toBe("7");
      expect(made).toEqual({ NumberFormat: numbers, DateTimeFormat: 1 });
    } finally {
      Object.assign(Intl, originals);
    }
  });
});

describe("LocaleProvider", () => {
  function render(children: () => JSX.Element, messages?: () => LocaleMessages): () => void {
    return createRoot((dispose) => {
      if (messages) {
        createComponent(LocaleProvider, {
          get messages() {
            return messages();
          },
          timeZone: "UTC",
          get children() {
            return children();
          },
        });
      } else {
        children();
      }
      return dispose;
    });
  }

  it("gives the English catalogue without a provider", () => {
    let seen: [LocaleMessages, LocaleFormatters] | undefined;
    render(() => {
      seen = [useMessages(), useFormatters()()];
      return undefined;
    })();
    expect(seen?.[0]).toBe(enUSMessages);
    expect(seen?.[0].tableExport.export).toBe("Export");
    expect(seen?.[1].number.format(1234.5)).toBe("1,234.5");
  });

  it("provides the mounted catalogue and rebuilds its formatters when it changes", () => {
    const [messages, setMessages] = createSignal<LocaleMessages>(itITMessages);
    let formatters: (() => LocaleFormatters) | undefined;
    let shown: LocaleMessages | undefined;
    const dispose = render(() => {
      shown = useMessages();
      formatters = useFormatters();
      return undefined;
    }, messages);
    expect(shown?.accessibility.save).toBe("Salva");
    expect(formatters?.().decimal("1234.5")).toBe("1.234,5");
    setMessages(enUSMessages);
    expect(formatters?.().decimal("1234.5")).toBe("1,234.5");
    dispose();
  });
});
