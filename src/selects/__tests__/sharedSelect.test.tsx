// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { itITMessages, LocaleProvider, OverlayHost, useOverlay } from "@vantrel/plinthkit";
import type { ServerQuery } from "../../tavix/serverQuery";
import { definePairSelect, defineSearchSelect } from "../sharedSelect";
import { articleRows, type ArticleRow } from "../selectRows";
import { openList, settle, stubResizeObserver } from "./select-test-support";

beforeAll(stubResizeObserver);
afterEach(cleanup);

/** A server read answered by the test instead of the peer. */
function fakeRead<T>() {
  const [data, setData] = createSignal<T | null>(null);
  const reads = vi.fn();
  // Each request of the read settles as the test says: the next one fails while `failing` is set.
  let failing: Error | null = null;
  const refetch = vi.fn((_force?: boolean) =>
    failing ? Promise.reject(failing) : Promise.resolve(undefined),
  );
  const read = (): ServerQuery<T> => {
    reads();
    return [data, refetch, () => "fake"];
  };
  return {
    read,
    reads,
    refetch,
    answer: (value: T) => setData(() => value),
    failWith: (error: Error | null) => (failing = error),
  };
}

describe("shared selects", () => {
  it("read their rows once per host, load, then show the pairs", async () => {
    const source = fakeRead<(readonly [number, string])[]>();
    const definition = definePairSelect(source.read, (reply) => reply);
    render(() => (
      <OverlayHost>
        {(() => {
          const Location = useOverlay(definition);
          return (
            <>
              {Location({ "aria-label": "first" })}
              {Location({ "aria-label": "second" })}
            </>
          );
        })()}
      </OverlayHost>
    ));
    expect(source.reads).toHaveBeenCalledTimes(1);
    const first = document.querySelector('[aria-label="first"]') as HTMLButtonElement;
    expect(first.disabled).toBe(true); // loading without previous rows
    source.answer([
      [7, "Magazzino"],
      [9, "Reparto"],
    ]);
    expect(first.disabled).toBe(false);
    fireEvent.click(first);
    await settle();
    expect(Array.from(document.querySelectorAll('[role="option"]'), (o) => o.textContent)).toEqual([
      "Magazzino",
      "Reparto",
    ]);
  });

  it("report a failed read with a retry that reads again", async () => {
    const source = fakeRead<(readonly [number, string])[]>();
    source.failWith(new Error("Servizio non disponibile"));
    const definition = definePairSelect(source.read, (reply) => reply);
    render(() => (
      <LocaleProvider messages={itITMessages}>
        <OverlayHost>{(() => useOverlay(definition)({ "aria-label": "Ubicazione" }))()}</OverlayHost>
      </LocaleProvider>
    ));
    await settle();
    const field = document.querySelector('[aria-label="Ubicazione"]') as HTMLButtonElement;
    expect(field.disabled).toBe(false);
    expect(document.querySelector('[role="status"]')).toBeNull();
    expect(document.querySelector('[role="alert"]')?.textContent).toContain("Servizio non disponibile");

    source.failWith(null);
    const retry = Array.from(document.querySelectorAll("button")).find((b) => b.textContent === "Riprova");
    fireEvent.click(retry as HTMLButtonElement);
    expect(source.refetch).toHaveBeenLastCalledWith(true);
    expect(document.querySelector('[role="alert"]')).toBeNull();
    expect(document.querySelector('[role="status"]')?.textContent).toBe("Caricamento");
    source.answer([[7, "Magazzino"]]);
    await settle();
    expect(document.querySelector('[role="status"]')).toBeNull();
    expect(await openList(field)).toEqual(["Magazzino"]);
  });

  it.each([
    [
      "an abandoned read, until the rows come",
      new DOMException("This operation was aborted", "AbortError"),
      false,
    ],
    ["a failed read, until a later reply ends it", new Error("Servizio non disponibile"), true],
  ])("show %s", async (_case, error, shown) => {
    const source = fakeRead<(readonly [number, string])[]>();
    source.failWith(error);
    const definition = definePairSelect(source.read, (reply) => reply);
    render(() => (
      <LocaleProvider messages={itITMessages}>
        <OverlayHost>{(() => useOverlay(definition)({ "aria-label": "Ubicazione" }))()}</OverlayHost>
      </LocaleProvider>
    ));
    await settle();
    const alert = () => document.querySelector('[role="alert"]');
    expect(alert() !== null).toBe(shown);
    if (!shown) expect(document.querySelector('[role="status"]')?.textContent).toBe("Caricamento");
    source.answer([[7, "Magazzino"]]);
    await settle();
    expect(alert()).toBeNull();
    expect(document.querySelector('[role="status"]')).toBeNull();
    const field = document.querySelector('[aria-label="Ubicazione"]') as HTMLButtonElement;
    expect(await openList(field)).toEqual(["Magazzino"]);
  });

  it("build article rows and search them by code and description words", async () => {
    const source = fakeRead<ArticleRow[]>();
    const definition = defineSearchSelect<ArticleRow[], ArticleRow>(source.read, (reply) => reply, {
      cols: [
        { key: "codice", title: "Codice", width: "10rem" },
        { key: "descrizione", title: "Descrizione", flex: 1 },
      ],
      displayValue: "displayText",
      itemsMinWidth: "40rem",
    });
    const rows = articleRows([
      [1, "VIT-10", "Vite piana", 0, 0],
      [2, "DAD-01", "Dado esagonale", 0, 0],
    ] as never);
    expect(rows[0]).toEqual({
      id: 1,
      indexText: "VIT-10 Vite piana",
      codice: "VIT-10",
      descrizione: "Vite piana",
      displayText: "VIT-10 - Vite piana",
    });
    const changes: unknown[] = [];
    render(() => (
      <OverlayHost>
        {(() => useOverlay(definition)({ onValueChange: (value) => changes.push(value) }))()}
      </OverlayHost>
    ));
    source.answer(rows);
    const field = document.querySelector('[role="combobox"]') as HTMLInputElement;
    fireEvent.click(field);
    field.value = "dado es";
    fireEvent.input(field);
    await settle();
    expect(document.querySelectorAll('[role="option"]').length).toBe(1);
    expect(
      document.querySelector('[role="listbox"]')?.parentElement?.previousElementSibling?.textContent,
    ).toBe("CodiceDescrizione");
    fireEvent.keyDown(field, { key: "Enter" });
    expect(changes).toEqual([2]);
    expect(field.value).toBe("DAD-01 - Dado esagonale");
  });
});
