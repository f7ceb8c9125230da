// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent } from "@solidjs/testing-library";
import { createSignal, Show } from "solid-js";
import { KeepAlive } from "../../../utils/KeepAlive";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { createTextTooltipController, type TextTooltipController } from "../../display/text-tooltip";
import { useOverlayHost, type OverlayHostApi } from "../../overlay/overlay-context";
import { InputSelect } from "../InputSelect";
import { InputSelectSearch } from "../InputSelectSearch";
import { createColumnSearchIndex } from "../createColumnSearchIndex";
import { optionTexts, renderInHost, settle } from "./select-test-utils";

beforeAll(stubResizeObserver);
afterEach(cleanup);

const combobox = (label: string): HTMLElement =>
  document.querySelector(`[role="combobox"][aria-label="${label}"]`) as HTMLElement;
const expanded = (label: string): string | null => combobox(label).getAttribute("aria-expanded");

let api!: OverlayHostApi;
function Grab() {
  api = useOverlayHost();
  return null;
}

describe("select lists drawn by the overlay host", () => {
  it("share pooled slots between the selects of a host; opening one closes the other", async () => {
    const closes: string[] = [];
    renderInHost(() => (
      <>
        <Grab />
        <InputSelect aria-label="primo" items={["a", "b"]} onClose={() => closes.push("primo")} />
        <InputSelect aria-label="secondo" items={["c", "d", "e"]} onClose={() => closes.push("secondo")} />
      </>
    ));
    fireEvent.click(combobox("primo"));
    await settle();
    expect(optionTexts()).toEqual(["a", "b"]);
    expect(api.diagnostics()).toEqual([{ name: "select-list", allocated: 1, active: 1 }]);
    fireEvent.click(combobox("secondo"));
    expect(expanded("primo")).toBe("false"); // replaced
    expect(closes).toEqual(["primo"]);
    await settle();
    expect(optionTexts()).toEqual(["c", "d", "e"]);
    expect(combobox("secondo").getAttribute("aria-activedescendant")).toMatch(/-0$/);
    fireEvent.click(combobox("secondo"));
    await settle();
    fireEvent.click(combobox("primo"));
    await settle();
    // Closed lists gave their slots back: the next opening reuses one instead of adding a third.
    expect(api.diagnostics()).toEqual([{ name: "select-list", allocated: 2, active: 1 }]);
    expect(optionTexts()).toEqual(["a", "b"]); // a free slot draws nothing
  });

  it("closes with its owner, without telling onClose; the host keeps the list for the next select", async () => {
    const onClose = vi.fn();
    const [shown, setShown] = createSignal(true);
    renderInHost(() => (
      <>
        <Grab />
        <Show when={shown()}>
          <InputSelect aria-label="solo" items={["a", "b"]} onClose={onClose} />
        </Show>
      </>
    ));
    fireEvent.click(combobox("solo"));
    await settle();
    expect(api.active()).toBeDefined();
    setShown(false);
    expect(api.active()).toBeUndefined();
    expect(onClose).not.toHaveBeenCalled();
    await settle();
    expect(api.diagnostics()).toEqual([{ name: "select-list", allocated: 1, active: 0 }]);
    expect(optionTexts()).toEqual([]);
    setShown(true);
    fireEvent.click(combobox("solo"));
    await settle();
    expect(api.diagnostics()).toEqual([{ name: "select-list", allocated: 1, active: 1 }]);
  });

  it("closes without telling onClose when its window is hidden, and opens again once shown", async () => {
    const onClose = vi.fn();
    const [mounted, setMounted] = createSignal(true);
    renderInHost(() => {
      const [content] = KeepAlive(
        () => <InputSelect aria-label="in finestra" items={["a", "b"]} onClose={onClose} />,
        mounted,
      );
      return (
        <>
          <Grab />
          {content()}
        </>
      );
    });
    const button = combobox("in finestra");
    fireEvent.click(button);
    await settle();
    setMounted(false);
    expect(api.active()).toBeUndefined();
    expect(button.getAttribute("aria-expanded")).toBe("false");
    expect(onClose).not.toHaveBeenCalled();
    setMounted(true);
    fireEvent.click(button);
    expect(api.active()).toBeDefined();
    expect(button.getAttribute("aria-expanded")).toBe("true");
  });

  it("stays open beside a text tooltip, which takes the passive channel", async () => {
    let tips = null as TextTooltipController | null;
    renderInHost(() => {
      tips = createTextTooltipController();
      return <InputSelect aria-label="con suggerimento" items={["a"]} />;
    });
    fireEvent.click(combobox("con suggerimento"));
    await settle();
    tips?.showAtPoint("Aiuto", 5, 5, combobox("con suggerimento"));
    await settle();
    expect(expanded("con suggerimento")).toBe("true");
    expect(document.querySelector('[role="tooltip"]')?.textContent).toBe("Aiuto");
  });

  it("draws search lists in their own pool, with the header and cells of the columns", async () => {
    const rows = [
      { id: 1, text: "Vite" },
      { id: 2, text: "Dado" },
    ];
    renderInHost(() => (
      <>
        <Grab />
        <InputSelectSearch
          aria-label="ricerca"
          items={[rows, createColumnSearchIndex(rows, "text")]}
          cols={[{ key: "text", title: "Descrizione", flex: 1 }]}
          valueKey="id"
          showHeader
        />
      </>
    ));
    fireEvent.click(combobox("ricerca"));
    await settle();
    expect(optionTexts()).toEqual(["Vite", "Dado"]);
    const listbox = document.querySelector('[role="listbox"]') as HTMLElement;
    expect(listbox.id).toBe(combobox("ricerca").getAttribute("aria-controls"));
    expect(listbox.parentElement?.previousElementSibling?.textContent).toBe("Descrizione");
    expect(api.diagnostics()).toEqual([{ name: "search-select-list", allocated: 1, active: 1 }]);
  });
});
