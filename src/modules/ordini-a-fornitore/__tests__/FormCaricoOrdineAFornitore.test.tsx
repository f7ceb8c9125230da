// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { cleanup, screen, waitFor } from "@solidjs/testing-library";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import {
  pressKey,
  searchFor,
  settle,
  stubResizeObserver,
} from "../../../selects/__tests__/select-test-support";
import { allPermissions, renderWindow } from "../../../test-kit/renderWindow";
import { InsertCaricoOrdineAFornitore } from "../FormCaricoOrdineAFornitore";

beforeAll(() => {
  stubLayoutApis();
  stubResizeObserver();
});
afterEach(cleanup);

const OPEN_LINES = "ordini_a_fornitore_carico::get_articoli_in_ordine";

const line = (id: number, code: string) => ({
  received_quantity: 0n,
  remaining_quantity: 5_000n,
  taxable_unit_cost: 2,
  code,
  description: `Articolo ${code}`,
  order_detail_id: id,
  fulfilled: false,
});

async function chooseSupplier(name: string): Promise<void> {
  const input = screen.getByRole("combobox", { name: /^Fornitore/ }) as HTMLInputElement;
  await waitFor(() => expect(input.disabled).toBe(false));
  await searchFor(input, name);
  pressKey(input, "Enter");
}

describe("a new receipt's lines", () => {
  it("are not the previous supplier's once another supplier is chosen without a connection", async () => {
    const shown = await renderWindow(InsertCaricoOrdineAFornitore, undefined, {
      permissions: allPermissions(),
      answers: {
        "fornitori_select::get_fornitori": [
          [1, "Laboratori Riuniti", "01234567890"],
          [2, "Vetreria Alpina", "09876543210"],
        ],
        [OPEN_LINES]: [line(71, "MP71")],
      },
    });
    await chooseSupplier("Laboratori");
    await screen.findByRole("cell", { name: "MP71" });
    shown.disconnect();
    await settle();
    await chooseSupplier("Vetreria");
    await waitFor(() =>
      expect((screen.getByRole("combobox", { name: /^Fornitore/ }) as HTMLInputElement).value).toBe(
        "Vetreria Alpina",
      ),
    );
    // The table keeps a row's cells for the next rows, hidden: a shown row is one a user can reach.
    await waitFor(() => expect(screen.queryByRole("cell", { name: "MP71" })).toBeNull());
    expect(shown.server.paths().filter((path) => path === OPEN_LINES).length).toBe(1);
  });
});
