// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import {
  defineWindow,
  WindowManagerContext,
  type WindowBuilder,
  type WindowManagerObject,
} from "@vantrel/plinthkit";
import { OpenButton } from "../rowActions";
import { stubLayoutApis } from "../../__tests__/dom-stubs";

beforeAll(stubLayoutApis);
afterEach(cleanup);

describe("OpenButton", () => {
  it("prefetches its window with the row's arguments when pointed at, and opens it when pressed", async () => {
    const prefetched = vi.fn();
    const target = defineWindow<{ idOrdine: number }, object>("Visualizza ordine", () => null, {
      prefetch: (args) => prefetched(args),
    });
    const opened: { builder: WindowBuilder<unknown>; args: unknown }[] = [];
    const manager: WindowManagerObject = {
      open: (builder, args) => {
        opened.push({ builder: builder as WindowBuilder<unknown>, args });
        return { show() {}, close() {}, onHide: () => () => {}, onBeforeClose: () => () => {} };
      },
      show: () => undefined,
      close: () => undefined,
      owner: null,
    };
    render(() => (
      <WindowManagerContext.Provider value={manager}>
        <OpenButton
          label="Visualizza"
          icon="visibility"
          color="text"
          window={target}
          args={{ idOrdine: 7 }}
        />
      </WindowManagerContext.Provider>
    ));
    const button = screen.getByRole("button", { name: "Visualizza" });
    expect(button.getAttribute("title")).toBe("Visualizza");

    fireEvent.mouseEnter(button);
    expect(prefetched).toHaveBeenCalledWith({ idOrdine: 7 });
    expect(opened).toEqual([]);

    fireEvent.click(button);
    expect(opened).toEqual([{ builder: target, args: { idOrdine: 7 } }]);
  });
});
