// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { LocaleProvider } from "../../../locales/LocaleProvider";
import { itITMessages } from "../../../locales/it-IT";
import { TableExportBar } from "../TableExportBar";
import { TableSummary } from "../TableSummary";

beforeAll(stubResizeObserver);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const italian = (view: () => ReturnType<typeof TableSummary>) => () => (
  <LocaleProvider messages={itITMessages}>{view()}</LocaleProvider>
);

describe("TableSummary", () => {
  it("shows the row count and the totals in the locale's formats", () => {
    const view = render(
      italian(() => (
        <TableSummary
          count={12345}
          totals={[
            ["Importo", () => 1234.5, "€"],
            ["Qtà", () => "7,5", "pz"],
          ]}
        />
      )),
    );
    expect(view.container.textContent).toBe("12.345righeImporto:1.234,5€Qtà:7,5pz");
  });

  it("presents changes at most once per 300 ms with deferUpdates", () => {
    vi.useFakeTimers();
    const [count, setCount] = createSignal(1);
    const view = render(italian(() => <TableSummary count={count()} deferUpdates />));
    const shown = () => view.container.textContent;
    setCount(2);
    expect(shown()).toBe("2righe");
    setCount(3);
    setCount(4);
    expect(shown()).toBe("2righe");
    vi.advanceTimersByTime(300);
    expect(shown()).toBe("4righe");
  });
});

describe("TableExportBar", () => {
  const menuItem = (name: RegExp) => screen.getByRole("menuitem", { name }) as HTMLButtonElement;

  it("runs one export per entry at a time from the ios_share menu", async () => {
    let finish!: () => void;
    const xlsx = vi.fn((signal: AbortSignal) => {
      expect(signal).toBeInstanceOf(AbortSignal);
      return new Promise<void>((resolve) => (finish = resolve));
    });
    const pdf = vi.fn(async () => undefined);
    const view = render(italian(() => <TableExportBar count={3} exportCallbacks={{ xlsx, pdf }} />));
    const trigger = view.getByRole("button", { name: "Esporta" });
    expect([trigger.textContent, trigger.title, trigger.getAttribute("aria-haspopup")]).toEqual([
      "ios_share",
      "Esporta",
      "menu",
    ]);
    fireEvent.click(trigger);
    const menu = await screen.findByRole("menu", { name: "Esporta" });
    expect(menu.id).toBe(trigger.getAttribute("aria-controls"));
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual([
      "table_viewEsporta in Excel",
      "picture_as_pdfEsporta in PDF",
    ]);
    fireEvent.click(menuItem(/Esporta in Excel/));
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    fireEvent.click(trigger);
    await screen.findByRole("menu");
    expect(menuItem(/Esporta in Excel/).disabled).toBe(true);
    fireEvent.click(menuItem(/Esporta in PDF/));
    expect([xlsx.mock.calls.length, pdf.mock.calls.length]).toEqual([1, 1]);
    finish();
    fireEvent.click(trigger);
    await waitFor(() => expect(menuItem(/Esporta in Excel/).disabled).toBe(false));
  });

  it("hands a failed export to the page's error reporting instead of dropping it", async () => {
    const reported = vi.fn();
    const previous = globalThis.reportError;
    globalThis.reportError = reported;
    try {
      const failure = new Error("disk gone");
      const view = render(
        italian(() => (
          <TableExportBar count={0} exportCallbacks={{ xlsx: vi.fn(), pdf: () => Promise.reject(failure) }} />
        )),
      );
      fireEvent.click(view.getByRole("button", { name: "Esporta" }));
      fireEvent.click(await screen.findByRole("menuitem", { name: /Esporta in PDF/ }));
      await waitFor(() => expect(reported).toHaveBeenCalledWith(failure));
    } finally {
      globalThis.reportError = previous;
    }
  });

  it("shows no menu without callbacks, and the given actions instead of the entries", () => {
    const bare = render(italian(() => <TableExportBar count={0} />));
    expect(bare.queryByRole("button")).toBeNull();
    cleanup();
    const custom = render(
      italian(() => (
        <TableExportBar
          count={0}
          exportCallbacks={{ xlsx: vi.fn(), pdf: vi.fn() }}
          actions={<button type="button">Altro</button>}
        />
      )),
    );
    expect(custom.getAllByRole("button").map((button) => button.textContent)).toEqual(["Altro"]);
  });
});
