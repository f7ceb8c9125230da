// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { itITMessages, LocaleProvider } from "@vantrel/plinthkit";
import type { JSX } from "solid-js";
import { InputQuantity } from "../InputQuantity";
import { setQuantityPrecision } from "../../numbers/quantity";

beforeAll(() => setQuantityPrecision(4, 2));
afterEach(cleanup);

const italian = (input: () => JSX.Element) =>
  render(() => <LocaleProvider messages={itITMessages}>{input()}</LocaleProvider>);

function commit(input: HTMLInputElement, text: string): void {
  fireEvent.focus(input);
  input.value = text;
  fireEvent.input(input);
  fireEvent.keyDown(input, { key: "Enter" });
}

describe("InputQuantity", () => {
  it.each([
    ["1,5", 15000n],
    ["1.234,565", 12345600n],
    ["-0,005", 0n],
    ["0,015", 200n],
  ])("stores %j as %s at the session's precision", (text, stored) => {
    const onValueChange = vi.fn();
    const view = italian(() => <InputQuantity defaultValue={null} onValueChange={onValueChange} />);
    commit(view.getByRole("textbox") as HTMLInputElement, text);
    expect(onValueChange).toHaveBeenCalledWith(stored);
  });

  it("refuses a quantity beyond the 64-bit range and keeps the value", () => {
    const onValueChange = vi.fn();
    const view = italian(() => (
      <InputQuantity defaultValue={{ upper: 0, lower: 10000 }} onValueChange={onValueChange} />
    ));
    const input = view.getByRole("textbox") as HTMLInputElement;
    expect(input.value).toBe("1,00");
    commit(input, "99999999999999999");
    expect(onValueChange).not.toHaveBeenCalled();
    expect(input.getAttribute("aria-invalid")).toBe("true");
  });
});
