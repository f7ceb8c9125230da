// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { renderConnected } from "../../../selects/__tests__/connected-render";
import {
  pressKey,
  settle,
  stubResizeObserver,
  openList,
  searchFor,
} from "../../../selects/__tests__/select-test-support";
import { SupplierArticleSelect, type SupplierArticleOption } from "../supplierArticleLookup";

const server = vi.hoisted(() => ({
  get_articoli_fornitore: vi.fn(async (supplier: number): Promise<unknown> =>
    supplier === 4
      ? [
          [101, "VIT-M8", "Vite testa esagonale M8", 0.12],
          [102, "DAD-M8", "Dado autobloccante M8", 0.05],
          [103, "RON-08", "Rondella piana Ø8", 0.02],
        ]
      : [[201, "OLI-05", "Olio da taglio 5 l", 18.5]],
  ),
}));
vi.mock("../../../tavix-api", () => {
  const metadata = new Map<unknown, object>([
    [
      server.get_articoli_fornitore,
      {
        stableId: "57",
        module: "fornitori_select",
        object: null,
        name: "get_articoli_fornitore",
        path: "fornitori_select::get_articoli_fornitore",
        kind: "function",
      },
    ],
  ]);
  return { api: { fornitori_select: server }, endpointOf: (fn: unknown) => metadata.get(fn) };
});

beforeAll(stubResizeObserver);
beforeEach(() => void vi.clearAllMocks());
afterEach(cleanup);

describe("supplier article select", () => {
  it("lists the chosen supplier's articles and hands over the chosen row with its unit cost", async () => {
    const [supplier, setSupplier] = createSignal<number | null>(null);
    const chosen: (SupplierArticleOption | null)[] = [];
    renderConnected(() => (
      <SupplierArticleSelect
        aria-label="Articolo"
        supplierId={supplier()}
        onArticleChange={(row) => chosen.push(row)}
      />
    ));
    const input = screen.getByRole("combobox", { name: "Articolo" }) as HTMLInputElement;
    await settle();
    expect(server.get_articoli_fornitore).not.toHaveBeenCalled();

    setSupplier(4);
    await waitFor(() => expect(input.disabled).toBe(false));
    expect(await openList(input)).toEqual([
      "VIT-M8Vite testa esagonale M8",
      "DAD-M8Dado autobloccante M8",
      "RON-08Rondella piana Ø8",
    ]);
    expect(await searchFor(input, "dado m8")).toEqual(["DAD-M8Dado autobloccante M8"]);
    pressKey(input, "Enter");
    expect(input.value).toBe("DAD-M8 - Dado autobloccante M8");
    expect(chosen).toEqual([
      {
        id: 102,
        indexText: "DAD-M8 Dado autobloccante M8",
        codice: "DAD-M8",
        descrizione: "Dado autobloccante M8",
        costoUnitario: 0.05,
        displayText: "DAD-M8 - Dado autobloccante M8",
      },
    ]);

    setSupplier(9);
    await waitFor(() => expect(server.get_articoli_fornitore).toHaveBeenCalledWith(9));
    expect(await openList(input)).toEqual(["OLI-05Olio da taglio 5 l"]);
  });
});
