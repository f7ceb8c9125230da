// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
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
  it("runs one export per entry at a time from the ios_share menu", async () => {
    let finish!: () => void;
    const xlsx = vi.fn((signal: AbortSignal) => {
      expect(signal).toBeInstanceOf(AbortSignal);
      return new Promise<void>((resolve) => (finish = resolve));
    });
    const pdf = vi.fn(async () => undefined);
    const view = render(italian(() => <TableExportBar count={3} exportCallbacks={{ xlsx, pdf }} />));
    const trigger = view.getByRole("button", { name: "Esporta" });
    expect(trigger.textContent).toContain("ios_share");
    fireEvent.click(trigger);
    fireEvent.click(view.getByRole("menuitem", { name: /Esporta in Excel/ }));
    expect(view.queryByRole("menu")).toBeNull();
    fireEvent.click(trigger);
    const excel = view.getByRole("menuitem", { name: /Esporta in Excel/ }) as HTMLButtonElement;
    expect(excel.disabled).toBe(true);
    fireEvent.click(view.getByRole("menuitem", { name: /Esporta in PDF/ }));
    expect([xlsx.mock.calls.length, pdf.mock.calls.length]).toEqual([1, 1]);
    finish();
    await Promise.resolve();
  });

  it("closes the menu with Escape and shows no menu without callbacks", () => {
    const view = render(
      italian(() => <TableExportBar count={0} exportCallbacks={{ xlsx: vi.fn(), pdf: vi.fn() }} />),
    );
    fireEvent.click(view.getByRole("button", { name: "Esporta" }));
    fireEvent.keyDown(view.getByRole("menu"), { key: "Escape" });
    expect(view.queryByRole("menu")).toBeNull();
    cleanup();
    const bare = render(italian(() => <TableExportBar count={0} />));
    expect(bare.queryByRole("button")).toBeNull();
  });
});
