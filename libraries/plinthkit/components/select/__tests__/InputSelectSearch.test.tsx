// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent } from "@solidjs/testing-library";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { createFormDataHandler } from "../../forms/createFormDataHandler";
import { Form } from "../../forms/Form";
import { LocaleProvider } from "../../../locales/LocaleProvider";
import { itITMessages } from "../../../locales/it-IT";
import { createColumnSearchIndex } from "../createColumnSearchIndex";
import { InputSelectSearch, type SearchRows } from "../InputSelectSearch";
import { key, optionTexts, renderInHost, settle } from "./select-test-utils";

beforeAll(stubResizeObserver);
afterEach(cleanup);

interface Article {
  id: number;
  indexText: string;
  codice: string;
  descrizione: string;
  displayText: string;
}

const article = (id: number, codice: string, descrizione: string): Article => ({
  id,
  codice,
  descrizione,
  indexText: `${codice} ${descrizione}`,
  displayText: `${codice} - ${descrizione}`,
});
const ROWS = [
  article(1, "VIT-10", "Vite a testa piana"),
  article(2, "VIT-12", "Vite autofilettante"),
  article(3, "DAD-01", "Dado esagonale"),
  article(4, "PER-07", "Perno città"),
];
const ITEMS: SearchRows<Article> = [ROWS, createColumnSearchIndex(ROWS, "indexText")];
const COLS = [
  { key: "codice", title: "Codice", width: "10rem" },
  { key: "descrizione", title: "Descrizione", flex: 1 },
] as const;

const field = (): HTMLInputElement => document.querySelector('[role="combobox"]') as HTMLInputElement;
const type = (text: string): void => {
  field().value = text;
  fireEvent.input(field());
};
const codes = (): string[] => optionTexts().map((text) => text.slice(0, 6));

describe("InputSelectSearch", () => {
  it("filters by word beginnings with case and accents folded; Enter selects and calls onEnter", async () => {
    const onEnter = vi.fn();
    const changes: unknown[] = [];
    renderInHost(() => (
      <InputSelectSearch
        items={ITEMS}
        cols={COLS}
        valueKey="id"
        displayValue="displayText"
        showHeader
        onEnter={onEnter}
        onValueChange={(v) => changes.push(v)}
      />
    ));
    fireEvent.click(field());
    await settle();
    expect(codes()).toEqual(["VIT-10", "VIT-12", "DAD-01", "PER-07"]);
    type("vi AUTO");
    await settle();
    expect(codes()).toEqual(["VIT-12"]);
    type("CITTA");
    expect(codes()).toEqual(["PER-07"]);
    type("vite");
    key(field(), "ArrowDown");
    key(field(), "Enter");
    expect(changes).toEqual([2]);
    expect(onEnter).toHaveBeenCalledTimes(1);
    expect(field().value).toBe("VIT-12 - Vite autofilettante");
    expect(field().getAttribute("aria-expanded")).toBe("false");
  });

  it("skips disabled rows and keeps Home and End with the text", async () => {
    renderInHost(() => (
      <InputSelectSearch items={ITEMS} cols={COLS} valueKey="id" isItemDisabled={(row) => row.id === 2} />
    ));
    key(field(), "ArrowDown");
    await settle();
    const activeText = (): string | undefined =>
      document.getElementById(field().getAttribute("aria-activedescendant") ?? "")?.textContent?.slice(0, 6);
    expect(activeText()).toBe("VIT-10");
    key(field(), "ArrowDown");
    expect(activeText()).toBe("DAD-01");
    expect(key(field(), "End")).toBe(true); // not consumed
    expect(activeText()).toBe("DAD-01");
  });

  it.each([
    [false, null],
    [true, 3],
  ])("with required %s, Enter on a cleared query leaves %s", async (required, expected) => {
    const handler = createFormDataHandler(() => ({ art: 3 }));
    renderInHost(() => (
      <Form formDataHandler={handler}>
        <InputSelectSearch
          items={ITEMS}
          cols={COLS}
          valueKey="id"
          displayValue="displayText"
          field="art"
          required={required}
        />
      </Form>
    ));
    expect(field().value).toBe("DAD-01 - Dado esagonale");
    fireEvent.focus(field());
    await settle();
    type("");
    key(field(), "Enter");
    expect(handler.getValue()).toEqual({ art: expected });
  });

  it("closes only the list on Escape and shows the Italian empty line", async () => {
    const outer = vi.fn();
    renderInHost(() => (
      <LocaleProvider messages={itITMessages}>
        <div onKeyDown={outer}>
          <InputSelectSearch items={ITEMS} cols={COLS} />
        </div>
      </LocaleProvider>
    ));
    fireEvent.click(field());
    type("zzz");
    await settle();
    expect(document.querySelector('[role="status"]')?.textContent).toBe("Nessun risultato");
    key(field(), "Escape");
    expect(outer).not.toHaveBeenCalled();
    expect(field().getAttribute("aria-expanded")).toBe("false");
  });

  it("fails validation for a value missing from the rows", () => {
    const handler = createFormDataHandler(() => ({ art: 99 }));
    renderInHost(() => (
      <Form formDataHandler={handler}>
        <InputSelectSearch items={ITEMS} cols={COLS} valueKey="id" field="art" />
      </Form>
    ));
    expect(handler.validate()).toBe(false);
  });
});
