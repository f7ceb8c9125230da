// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@solidjs/testing-library";
import type { WindowBuilder } from "@vantrel/plinthkit";
import { TavixRemoteError } from "@vantrel/tavix";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import type { OperationKey } from "../../../classification";
import type { InventoryOperationDetailsView } from "../../../tavix-api";
import { createPermissionCatalog, type PermissionTree } from "../../../tavix-api/permissionCatalog";
import { renderWindow } from "../../../test-kit/renderWindow";
import { CONNECTION_UNAVAILABLE_MESSAGE } from "../../../tavix/errors";
import { ViewScaricoOrdineDaCliente } from "../../ordini-da-cliente/FormScaricoOrdineDaCliente";
import { ViewCaricoOrdineAFornitore } from "../../ordini-a-fornitore/FormCaricoOrdineAFornitore";
import { VisualizzaProduzioneEffettuata } from "../../produzione/VisualizzaProduzioneEffettuata";
import {
  InventoryOperationDetails,
  MISSING_DOCUMENT,
  openOperationDetails,
} from "../InventoryOperationDetails";

beforeAll(stubLayoutApis);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const DETAILS = "articoli_main_page::get_inventory_operation_details";
const none = { variant: "None" } as const;
const some = <T,>(value: T) => ({ variant: "Some", value }) as const;

/** Details as the screens read them, with what a test sets. */
function details(
  fields: {
    target?: number;
    notes?: string;
    counted?: { name: string; quantity: bigint }[];
    cause?: OperationKey;
  } = {},
): InventoryOperationDetailsView {
  const key = { id: 5n, kind: { variant: "ManualAdjustment" } };
  return {
    operation: {
      key,
      movements: [
        {
          operation: key,
          cause: fields.cause ? some(fields.cause) : none,
          quantity: -1500n,
          global_quantity_after: 20000n,
          article_id: 7,
          location_id: 0,
        },
      ],
      effective_at: { low: (((2026 & 63) << 26) | (3 << 22) | (9 << 17)) >>> 0, high: 2026 >>> 6 },
      quantity_scale: 3,
      currency_scale: 2,
    },
    stocktake_locations: (fields.counted ?? []).map((c, id) => ({ ...c, id })),
    notes: fields.notes ?? "",
    target_id: fields.target === undefined ? none : some(fields.target),
  } as unknown as InventoryOperationDetailsView;
}

type Flags = "receipts" | "shipments" | "production";

function permissions(flags: readonly Flags[]): PermissionTree {
  const p = createPermissionCatalog();
  p.articoli.MOVIMENTI_DI_MAGAZZINO = true;
  p.fornitori.carico.FORM_GET_DATA = flags.includes("receipts");
  p.clienti.scarico.FORM_GET_DATA = flags.includes("shipments");
  p.produzione.LIST = flags.includes("production");
  return p;
}

const key = (variant: string, id = 77n) => ({ id, kind: { variant } }) as OperationKey;
const ALL: Flags[] = ["receipts", "shipments", "production"];

describe("openOperationDetails", () => {
  type Case = [string, Flags[], number | undefined, WindowBuilder<never> | "details" | "missing", object?];
  it.each<Case>([
    ["SupplierReceipt", ["receipts"], 12, ViewCaricoOrdineAFornitore as never, { idCarico: 12 }],
    ["SupplierReceipt", ["receipts"], undefined, "missing"],
    ["SupplierReceipt", ["shipments", "production"], 12, "details"],
    ["CustomerShipment", ["shipments"], 13, ViewScaricoOrdineDaCliente as never, { idScarico: 13 }],
    ["CustomerShipment", ["receipts"], 13, "details"],
    ["Production", ["production"], 14, VisualizzaProduzioneEffettuata as never, { idProduzione: 14 }],
    ["Production", [], 14, "details"],
    ["ManualAdjustment", ALL, 15, "details"],
    ["AutomaticAdjustment", ALL, 15, "details"],
    ["LocationTransfer", ALL, 15, "details"],
  ])("%s with %o and document %s", async (variant, flags, target, expected, args) => {
    const open = vi.fn();
    const load = vi.fn(() => Promise.resolve(details({ target })));
    const run = openOperationDetails({ open } as never, key(variant), undefined, permissions(flags), load);
    if (expected === "missing") {
      await expect(run).rejects.toThrow(MISSING_DOCUMENT);
      expect(open).not.toHaveBeenCalled();
      return;
    }
    await run;
    if (expected === "details") {
      expect(open).toHaveBeenCalledWith(InventoryOperationDetails, {
        operation: key(variant),
        initialDetails: undefined,
      });
      expect(load).not.toHaveBeenCalled();
    } else {
      expect(open).toHaveBeenCalledWith(expected, args);
      expect(load).toHaveBeenCalledWith(key(variant));
    }
  });

  it("uses the details given instead of loading them", async () => {
    const open = vi.fn();
    const load = vi.fn();
    await openOperationDetails(
      { open } as never,
      key("Production"),
      details({ target: 3 }),
      permissions(ALL),
      load,
    );
    expect(load).not.toHaveBeenCalled();
    expect(open).toHaveBeenCalledWith(VisualizzaProduzioneEffettuata, { idProduzione: 3 });
  });

  it("opens nothing for a kind it cannot name", async () => {
    const open = vi.fn();
    await expect(
      openOperationDetails({ open } as never, key("Unknown"), undefined, permissions(ALL), vi.fn()),
    ).rejects.toThrow("Tipo di operazione non riconosciuto");
    expect(open).not.toHaveBeenCalled();
  });
});

describe("the details window", () => {
  const show = (
    answer: unknown,
    operation = key("ManualAdjustment", 5n),
    flags?: (p: PermissionTree) => void,
  ) =>
    renderWindow(
      InventoryOperationDetails,
      { operation, initialDetails: undefined },
      {
        permissions: (p) => {
          p.articoli.MOVIMENTI_DI_MAGAZZINO = true;
          flags?.(p);
        },
        answers: { [DETAILS]: answer },
      },
    );

  it("shows a manual adjustment: date, who recorded it, the count and each movement", async () => {
    const loaded = details({
      notes: "magazzino",
      counted: [{ name: "Magazzino centrale", quantity: 12500n }],
    });
    await show(() => loaded);
    await screen.findByText("Registrata da: magazzino");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Rettifica manuale #5");
    expect(screen.getByText("09/03/2026")).toBeTruthy();
    expect(screen.getByText("Quantità fisiche rilevate")).toBeTruthy();
    expect(screen.getByText("Magazzino centrale")).toBeTruthy();
    expect(screen.getByText("12,50")).toBeTruthy();
    expect(screen.getByText("-1,50")).toBeTruthy();
    expect(screen.getByText("20,00")).toBeTruthy();
    expect(screen.getByText("-")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Calcolo costi" })).toBeNull();
  });

  it("calls other notes Note, and offers the cause of an automatic adjustment", async () => {
    const cause = key("CustomerShipment", 9n);
    const server = await show(() => details({ notes: "da ordine", cause }), key("AutomaticAdjustment", 5n));
    await screen.findByText("Note: da ordine");
    expect(screen.queryByText("Quantità fisiche rilevate")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Apri operazione di origine" }));
    await waitFor(() =>
      expect(server.opened.at(-1)?.args).toEqual({ operation: cause, initialDetails: undefined }),
    );
  });

  it("shows a failed load with Riprova, which loads again", async () => {
    let calls = 0;
    const server = await show(() => {
      calls += 1;
      if (calls === 1) throw new TavixRemoteError(15, "Operazione non trovata: Rettifica manuale #5");
      return details({ notes: "magazzino" });
    });
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("Operazione non trovata: Rettifica manuale #5");
    expect(screen.queryByRole("status")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Riprova" }));
    await screen.findByText("Registrata da: magazzino");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(server.server.calls.filter((c) => c.path === DETAILS)).toHaveLength(2);
  });

  it("names a lost connection as the rest of the client does when the cost tree cannot load", async () => {
    const shown = await renderWindow(
      InventoryOperationDetails,
      { operation: key("ManualAdjustment", 5n), initialDetails: details({ notes: "magazzino" }) },
      {
        permissions: (p) => {
          p.articoli.MOVIMENTI_DI_MAGAZZINO = true;
          p.articoli.VISUALIZZA_COSTI = true;
        },
      },
    );
    await screen.findByText("Registrata da: magazzino");
    shown.disconnect();
    fireEvent.click(screen.getByRole("button", { name: "Calcolo costi" }));
    await waitFor(() =>
      expect(screen.getAllByRole("alert").map((alert) => alert.textContent)).toContainEqual(
        expect.stringContaining(CONNECTION_UNAVAILABLE_MESSAGE),
      ),
    );
    expect(shown.server.calls.filter((c) => c.path === DETAILS)).toHaveLength(0);
  });

  it("says it is loading until the details come", async () => {
    let answer: (value: unknown) => void = () => undefined;
    await show(() => new Promise((resolve) => (answer = resolve)));
    expect((await screen.findByRole("status")).textContent).toBe("Caricamento dettagli…");
    answer(details({ notes: "magazzino" }));
    await screen.findByText("Registrata da: magazzino");
    expect(screen.queryByRole("status")).toBeNull();
  });
});
