// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { createAction } from "../../../utils/action";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { pressKey } from "../../popups/__tests__/press-key";
import { Menu, MenuTrigger } from "../Menu";
import { MenuContent } from "../MenuContent";
import { MenuItem } from "../MenuItem";

beforeAll(stubResizeObserver);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function renderMenu(onOpenChange = vi.fn(), run = vi.fn()) {
  const view = render(() => {
    const exportAction = createAction({ run });
    return (
      <>
        <Menu onOpenChange={onOpenChange}>
          <MenuTrigger aria-label="Opzioni" />
          <MenuContent aria-label="Esporta">
            <MenuItem icon="table" action={exportAction}>
              Esporta CSV
            </MenuItem>
            <MenuItem disabled>Elimina</MenuItem>
            <MenuItem textValue="esporta pdf">PDF</MenuItem>
            <MenuItem>Elenca</MenuItem>
          </MenuContent>
        </Menu>
        <button type="button">dopo</button>
      </>
    );
  });
  return { view, onOpenChange, run, trigger: screen.getByRole("button", { name: "Opzioni" }) };
}

const focusedText = (): string | null | undefined => document.activeElement?.textContent;

describe("Menu", () => {
  it("opens from its trigger on the first item and closes on Escape back on the trigger", async () => {
    const { trigger, onOpenChange } = renderMenu();
    expect(trigger.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(trigger);
    await waitFor(() => expect(focusedText()).toBe("tableEsporta CSV"));
    expect(trigger.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("menu", { name: "Esporta" }).id).toBe(trigger.getAttribute("aria-controls"));
    expect(pressKey("Escape")).toBe(false);
    expect(document.activeElement).toBe(trigger);
    expect(onOpenChange.mock.calls).toEqual([[true], [false]]);
  });

  it("moves among enabled items with arrows, Home and End, wrapping", async () => {
    const { trigger } = renderMenu();
    trigger.focus();
    pressKey("ArrowUp");
    await waitFor(() => expect(focusedText()).toBe("Elenca"));
    const moves: [string, string][] = [
      ["ArrowDown", "tableEsporta CSV"],
      ["ArrowDown", "PDF"],
      ["ArrowUp", "tableEsporta CSV"],
      ["ArrowUp", "Elenca"],
      ["Home", "tableEsporta CSV"],
      ["End", "Elenca"],
    ];
    for (const [key, text] of moves) {
      expect(pressKey(key)).toBe(false);
      expect(focusedText()).toBe(text);
    }
  });

  it("searches by typing within 700 ms and starts a new search after a pause", async () => {
    const { trigger } = renderMenu();
    fireEvent.click(trigger);
    await waitFor(() => expect(focusedText()).toBe("tableEsporta CSV"));
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(10_000);
    pressKey("e");
    expect(focusedText()).toBe("PDF");
    vi.setSystemTime(10_700);
    pressKey("s");
    expect(focusedText()).toBe("tableEsporta CSV");
    vi.setSystemTime(11_401);
    pressKey("e");
    expect(focusedText()).toBe("PDF");
    vi.setSystemTime(11_500);
    pressKey("l");
    expect(focusedText()).toBe("Elenca");
  });

  it("closes on Tab without consuming the key", async () => {
    const { trigger, onOpenChange } = renderMenu();
    fireEvent.click(trigger);
    await waitFor(() => expect(focusedText()).toBe("tableEsporta CSV"));
    expect(pressKey("Tab")).toBe(true);
    expect(document.activeElement).toBe(trigger);
    expect(onOpenChange).toHaveBeenLastCalledWith(false);
  });

  it("runs an item's action and closes, unless its select handler prevents it", async () => {
    const { trigger, run, onOpenChange } = renderMenu();
    fireEvent.click(trigger);
    await waitFor(() => expect(focusedText()).toBe("tableEsporta CSV"));
    fireEvent.click(screen.getByRole("menuitem", { name: /CSV/ }));
    expect(run).toHaveBeenCalledTimes(1);
    expect(onOpenChange).toHaveBeenLastCalledWith(false);

    const [open, setOpen] = createSignal(true);
    const onSelect = vi.fn((event: MouseEvent) => event.preventDefault());
    render(() => (
      <Menu open={open()} onOpenChange={setOpen}>
        <MenuTrigger aria-label="Altro" />
        <MenuContent>
          <MenuItem onSelect={onSelect}>Resta</MenuItem>
        </MenuContent>
      </Menu>
    ));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Resta" }));
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(open()).toBe(true);
  });

  it("refuses its parts outside a menu", () => {
    expect(() => render(() => <MenuItem>solo</MenuItem>)).toThrow("Menu parts require Menu");
  });
});
