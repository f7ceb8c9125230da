// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { OverlayHost } from "@vantrel/plinthkit";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import { setQuantityPrecision } from "../../../numbers/quantity";
import { QuantityPopover } from "../productionPopovers";

beforeAll(() => {
  stubLayoutApis();
  setQuantityPrecision(3, 2);
});
afterEach(cleanup);

/** Opens a split popover on an order of 100 and answers its quantity input and the confirm. */
async function openSplit(onConfirm: (quantity: bigint) => void) {
  render(() => (
    <OverlayHost>
      <QuantityPopover
        title="Dividi ordine di produzione"
        confirmText="Dividi"
        confirmIcon="call_split"
        value={100_000n}
        onConfirm={onConfirm}
        trigger={(ref) => (
          <button ref={ref} type="button">
            Apri
          </button>
        )}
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
