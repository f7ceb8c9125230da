// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { OverlayHost } from "@vantrel/plinthkit";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import { setQuantityPrecision } from "../../../numbers/quantity";
import { TavixRemoteError } from "@vantrel/tavix";
import { RPC_ERROR_EVENT } from "../../../tavix/rpcErrors";
import { NotesPopover, QuantityPopover } from "../productionPopovers";

beforeAll(() => {
  stubLayoutApis();
  setQuantityPrecision(3, 2);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const opener = (ref: (element: HTMLElement) => void) => (
  <button ref={ref} type="button">
    Apri
  </button>
);

/** Opens a split popover on an order of 100 and answers its quantity input and the confirm. */
async function openSplit(onConfirm: (quantity: bigint) => unknown) {
  render(() => (
    <OverlayHost>
      <QuantityPopover
        title="Dividi ordine di produzione"
        confirmText="Dividi"
        confirmIcon="call_split"
        value={100_000n}
        onConfirm={onConfirm}
        trigger={opener}
      />
    </OverlayHost>
  ));
  fireEvent.click(screen.getByRole("button", { name: "Apri" }));
  const input = await screen.findByLabelText("Quantità");
  return { input: input as HTMLInputElement, confirm: () => screen.getByRole("button", { name: /Dividi/ }) };
}

// Typed, then left for the next field, as a click on the confirm button leaves it.
const type = (input: HTMLInputElement, text: string): void => {
  fireEvent.focus(input);
  input.value = text;
  fireEvent.input(input);
  fireEvent.change(input);
  fireEvent.blur(input);
};

describe("the quantity popover", () => {
  it.each([
    ["untouched, it confirms the row's quantity", [], 100_000n],
    ["a typed quantity", ["40"], 40_000n],
    ["emptied, it keeps the last valid quantity", ["40", ""], 40_000n],
    ["emptied at once, it keeps the row's quantity", [""], 100_000n],
  ] as const)("%s", async (_name, texts, expected) => {
    const onConfirm = vi.fn();
    const { input, confirm } = await openSplit(onConfirm);
    for (const text of texts) type(input, text);
    fireEvent.click(confirm());
    await waitFor(() => expect(onConfirm).toHaveBeenCalledTimes(1));
    expect(onConfirm).toHaveBeenCalledWith(expected);
  });
});

describe("a refused save of a popover", () => {
  const refusal = (): Promise<never> =>
    Promise.reject(new TavixRemoteError(15, "La produzione è già conclusa."));
  it.each([
    [
      "the notes stay open with the typed text",
      async (onSave: () => Promise<never>) => {
        render(() => (
          <OverlayHost>
            <NotesPopover value="Lotto urgente" onSave={onSave} trigger={opener} />
          </OverlayHost>
        ));
        fireEvent.click(screen.getByRole("button", { name: "Apri" }));
        const area = (await screen.findByRole("textbox")) as HTMLTextAreaElement;
        type(area as unknown as HTMLInputElement, "Lotto urgente, turno di notte");
        fireEvent.click(screen.getByRole("button", { name: /Salva/ }));
        return () => document.querySelector("textarea")?.value;
      },
      "Lotto urgente, turno di notte",
    ],
    [
      "the quantity stays open with the typed quantity",
      async (onConfirm: () => Promise<never>) => {
        const { input, confirm } = await openSplit(onConfirm);
        type(input, "40");
        fireEvent.click(confirm());
        return () => (screen.queryByLabelText("Quantità") as HTMLInputElement | null)?.value;
      },
      "40",
    ],
  ] as const)("%s, and the refusal is presented", async (_name, open, kept) => {
    const presented: string[] = [];
    const listen = (event: Event): void => void presented.push(String((event as CustomEvent).detail));
    window.addEventListener(RPC_ERROR_EVENT, listen);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      const onSave = vi.fn(refusal);
      const shown = await open(onSave);
      await waitFor(() => expect(presented).toEqual(["La produzione è già conclusa."]));
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(onSave).toHaveBeenCalledTimes(1);
      expect(shown()).toContain(kept);
    } finally {
      window.removeEventListener(RPC_ERROR_EVENT, listen);
    }
  });
});
