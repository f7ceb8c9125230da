// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { createFormDataHandler } from "../../forms/createFormDataHandler";
import { Form } from "../../forms/Form";
import { LocaleProvider } from "../../../locales/LocaleProvider";
import { itITMessages } from "../../../locales/it-IT";
import { createColumnSearchIndex } from "../createColumnSearchIndex";
import { InputSelectSearch, type SearchRows } from "../InputSelectSearch";
import type { RemoteSearchSource } from "../remote-search";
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

describe("InputSelectSearch over a remote source", () => {
  // 25 articles on a server that answers pages of 10 and filters by code.
  const ARTICLES = Array.from({ length: 25 }, (_, i) =>
    article(i + 1, `ART-${String(i + 1).padStart(2, "0")}`, `Articolo ${i + 1}`),
  );
  function server(scope?: unknown) {
    let failing = false;
    const queries: [string, number][] = [];
    const remote = {
      scope,
      query: vi.fn((text: string, page: number) => {
        queries.push([text, page]);
        if (failing) return Promise.reject(new Error("Ricerca non disponibile"));
        const found = ARTICLES.filter((a) => a.codice.includes(text.toUpperCase()));
        return Promise.resolve({
          rows: found.slice(page * 10, page * 10 + 10),
          hasMore: found.length > page * 10 + 10,
        });
      }),
      lookup: vi.fn((id: number) => Promise.resolve(ARTICLES.find((a) => a.id === id) ?? null)),
    };
    return { remote, queries, fail: (value: boolean) => (failing = value) };
  }
  const field = (): HTMLInputElement => document.querySelector('[role="combobox"]') as HTMLInputElement;
  const button = (name: string): HTMLButtonElement =>
    Array.from(document.querySelectorAll("button")).find((b) => b.textContent === name) as HTMLButtonElement;
  const codes = (): string[] => optionTexts().map((text) => text.slice(0, 6));
  const renderItalian = (remote: RemoteSearchSource<Article, number>): void =>
    void renderInHost(() => (
      <LocaleProvider messages={itITMessages}>
        <InputSelectSearch<Article, number>
          remote={remote}
          cols={COLS}
          valueKey="id"
          displayValue="displayText"
        />
      </LocaleProvider>
    ));

  it("turns pages with the footer and the page keys, and searches the typed text from its first page", async () => {
    const { remote, queries } = server();
    renderItalian(remote);
    fireEvent.click(field());
    await settle();
    expect(codes()).toEqual(ARTICLES.slice(0, 10).map((a) => a.codice));
    expect(button("Precedenti").disabled).toBe(true);
    fireEvent.click(button("Successivi"));
    await settle();
    expect(codes()[0]).toBe("ART-11");
    key(field(), "PageDown");
    await settle();
    expect(codes()).toEqual(["ART-21", "ART-22", "ART-23", "ART-24", "ART-25"]);
    expect(button("Successivi").disabled).toBe(true);
    key(field(), "PageUp");
    await settle();
    expect(codes()[0]).toBe("ART-11");

    field().value = "art-1";
    fireEvent.input(field());
    await settle();
    expect(queries.at(-1)).toEqual(["art-1", 0]);
    expect(codes()).toEqual(ARTICLES.slice(9, 19).map((a) => a.codice));
  });

  it("shows a chosen value that no loaded page holds through the lookup, and forgets it with the scope", async () => {
    const { remote } = server("first");
    const [scoped, setScoped] = createSignal(remote);
    renderInHost(() => (
      <InputSelectSearch<Article, number>
        remote={scoped()}
        cols={COLS}
        valueKey="id"
        displayValue="displayText"
        defaultValue={17}
      />
    ));
    await settle();
    expect(remote.lookup).toHaveBeenCalledWith(17, expect.any(AbortSignal));
    expect(field().value).toBe("ART-17 - Articolo 17");
    setScoped({ ...remote, scope: "second", lookup: vi.fn(() => Promise.resolve(null)) });
    await settle();
    expect(field().value).toBe("");
  });

  it("reports a failed search with a retry that reads the same page again", async () => {
    const { remote, queries, fail } = server();
    renderItalian(remote);
    fail(true);
    fireEvent.click(field());
    await settle();
    expect(document.querySelector('[role="alert"]')?.textContent).toContain("Ricerca non disponibile");
    expect(field().disabled).toBe(false);
    fail(false);
    fireEvent.click(button("Riprova"));
    await settle();
    expect(queries).toEqual([
      ["", 0],
      ["", 0],
    ]);
    expect(document.querySelector('[role="alert"]')).toBeNull();
    expect(codes()).toHaveLength(10);
  });
});
