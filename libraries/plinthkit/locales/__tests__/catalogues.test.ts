import { describe, expect, it } from "vitest";
import { packDate } from "../../dates/packed-date";
import { enUSMessages } from "../en-US";
import { itITMessages } from "../it-IT";
import type { LocaleMessages } from "../locale-messages";

/** Every key path with the kind of its value, e.g. "date.format:function". */
function shape(value: unknown, path = ""): string[] {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    const kind = Array.isArray(value) ? `array${value.length}` : typeof value;
    return [`${path}:${kind}`];
  }
  return Object.entries(value).flatMap(([key, inner]) => shape(inner, path ? `${path}.${key}` : key));
}

describe("catalogues", () => {
  it("carry the same keys in both languages, errors in English only", () => {
    const english = shape(enUSMessages).filter((key) => !key.startsWith("errors."));
    expect(shape(itITMessages).sort()).toEqual(english.sort());
    expect(shape(enUSMessages)).toEqual(
      expect.arrayContaining(["errors.content:string", "errors.retry:string"]),
    );
    for (const messages of [itITMessages, enUSMessages]) {
      for (const key of shape(messages)) expect(key).not.toMatch(/:undefined$/);
    }
  });

  it("are frozen throughout", () => {
    for (const messages of [itITMessages, enUSMessages]) {
      expect(Object.isFrozen(messages)).toBe(true);
      expect(Object.isFrozen(messages.accessibility)).toBe(true);
      expect(Object.isFrozen(messages.date.monthsShort)).toBe(true);
    }
  });

  const texts = (m: LocaleMessages): string[] => [
    m.locale,
    m.date.monthsShort.join(" "),
    m.date.weekdaysShort.join(" "),
    String(m.date.weekStartsOn),
    m.date.chooseDate,
    m.image.dropOrChoose,
    m.image.invalidType,
    m.tableExport.xlsx,
    m.windowManager.closeWindow("Articoli"),
    m.windowManager.openWindows(3),
    m.accessibility.page(2),
    m.accessibility.scrollTabsBackward,
    m.accessibility.restoreWindow,
  ];

  it.each([
    [
      itITMessages,
      [
        "it-IT",
        "Gen Feb Mar Apr Mag Giu Lug Ago Set Ott Nov Dic",
        "Lun Mar Mer Gio Ven Sab Dom",
        "1",
        "Scegli una data",
        "Trascina un'immagine qui oppure",
        "Il file selezionato non è un'immagine.",
        "Esporta in Excel",
        "Chiudi Articoli",
        "Finestre (3)",
        "Pagina 2",
        "Scorri le schede indietro",
        "Ripristina finestra",
      ],
    ],
    [
      enUSMessages,
      [
        "en-US",
        "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec",
        "Sun Mon Tue Wed Thu Fri Sat",
        "0",
        "Choose date",
        "Drop an image here or",
        "The selected file is not an image.",
        "Export to Excel",
        "Close Articoli",
        "Windows (3)",
        "Page 2",
        "Scroll tabs backward",
        "Restore window",
      ],
    ],
  ])("%# shows its own texts", (messages, expected) => {
    expect(texts(messages)).toEqual(expected);
  });
});

describe("date text", () => {
  const march7 = packDate(2025, 3, 7);

  it.each([
    [itITMessages, march7, "07/03/2025"],
    [enUSMessages, march7, "03/07/2025"],
    [itITMessages, packDate(987, 12, 1), "01/12/0987"],
    [itITMessages, packDate(0, 3, 7), ""],
  ])("%# formats %i as %j", (messages, packed, text) => {
    expect(messages.date.format(packed)).toBe(text);
  });

  it.each([
    ["7/3/2025", march7],
    ["07/03/2025", march7],
    [" 29/02/2024 ", packDate(2024, 2, 29)],
    ["31/12/4095", packDate(4095, 12, 31)],
    ["  ", null],
    ["", null],
    ["31/04/2025", false],
    ["29/02/2023", false],
    ["29/02/1900", false],
    ["1/1/25", false],
    ["01/01/0099", false],
    ["01/01/4096", false],
    ["0/1/2025", false],
    ["1/13/2025", false],
    ["1-1-2025", false],
    ["001/1/2025", false],
    ["1/1/2025x", false],
  ])("Italian parse of %j gives %s", (text, expected) => {
    expect(itITMessages.date.parse(text)).toBe(expected);
  });

  it("reads the month first in English", () => {
    expect(enUSMessages.date.parse("3/7/2025")).toBe(march7);
    expect(enUSMessages.date.parse("31/12/2025")).toBe(false);
  });
});
