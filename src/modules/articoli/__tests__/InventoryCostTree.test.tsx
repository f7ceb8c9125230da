// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@solidjs/testing-library";
import { ApplicationHost, itITMessages, LocaleProvider } from "@vantrel/plinthkit";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import type { OperationKey } from "../../../classification";
import type { InventoryOperationDetailsView } from "../../../tavix-api";
import { setQuantityPrecision } from "../../../numbers/quantity";
import { serviceCodec } from "../../../tavix-api/codecs";
import {
  branchDate,
  createLoadCache,
  distinctCauses,
  InventoryCostTreePopup,
  movementSections,
} from "../InventoryCostTree";
import { createInventoryCostPopup } from "../inventory-cost-popup";

beforeAll(() => {
  stubLayoutApis();
  vi.stubGlobal("scrollTo", vi.fn());
  setQuantityPrecision(3, 3);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const none = { variant: "None" } as const;
const some = <T,>(value: T) => ({ variant: "Some", value }) as const;
const key = (variant: string, id: bigint): OperationKey => ({ id, kind: { variant } }) as OperationKey;
const MARCH_9 = { low: (((2026 & 63) << 26) | (3 << 22) | (9 << 17)) >>> 0, high: 2026 >>> 6 };

interface MovementFields {
  article?: number;
  quantity: bigint;
  value?: bigint;
  cause?: OperationKey;
  lots?: { source: OperationKey; quantity: bigint; value: bigint }[];
  basis?: { quantity: bigint; value: bigint };
}

/** Details as the tree reads them. */
function details(
  operation: OperationKey,
  movements: MovementFields[],
  references: { key: OperationKey; date: number }[] = [],
): InventoryOperationDetailsView {
  return {
    operation: {
      key: operation,
      movements: movements.map((m) => ({
        provenance: m.lots
          ? {
              variant: "Lots",
              value: m.lots.map((l) => ({
                source: l.source,
                quantity: l.quantity,
                value_1: l.value,
                value_2: l.value,
              })),
            }
          : m.basis
            ? {
                variant: "WeightedBasis",
                value: { quantity: m.basis.quantity, value_1: m.basis.value, value_2: m.basis.value },
              }
            : none,
        operation,
        cause: m.cause ? some(m.cause) : none,
        quantity: m.quantity,
        global_quantity_after: 0n,
        value_1: m.value ?? 0n,
        value_2: m.value ?? 0n,
        article_id: m.article ?? 7,
        location_id: 1,
      })),
      consumers: [],
      material_value_1: 1250n,
      material_value_2: 1500n,
      processing_cost: 250n,
      effective_at: MARCH_9,
      quantity_scale: 3,
      currency_scale: 2,
    },
    articles: [{ id: 7, code: "BCO-1", description: "Glicerina vegetale", unit_of_measure: "kg" }],
    references: references.map((r) => ({ key: r.key, date: r.date })),
    stocktake_locations: [],
    notes: "",
    target_id: none,
  } as unknown as InventoryOperationDetailsView;
}

const deferred = <T,>() => {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
};

describe("the tree's rules", () => {
  it.each([
    // incoming, outgoing, shown -> incoming shown, outgoing shown, more
    [30, 10, 25, 25, 0, true],
    [30, 10, 50, 30, 10, false],
    [3, 10, 25, 3, 10, false],
    [0, 300, 25, 0, 25, true],
  ])("%i in and %i out at K=%i show %i and %i", (inward, outward, shown, inShown, outShown, more) => {
    const movements = [
      ...Array.from({ length: outward }, () => ({ quantity: -1n })),
      ...Array.from({ length: inward }, () => ({ quantity: 1n })),
    ];
    const sections = movementSections(movements, shown);
    expect([sections.incoming.length, sections.outgoing.length, sections.more]).toEqual([
      inShown,
      outShown,
      more,
    ]);
  });

  it("keeps distinct causes in the order they first appear, and refuses a kind it cannot name", () => {
    const a = key("CustomerShipment", 4n);
    const b = key("Production", 2n);
    const movements = [{ cause: none }, { cause: some(a) }, { cause: some(b) }, { cause: some({ ...a }) }];
    expect(distinctCauses(movements)).toEqual([a, b]);
    expect(() => distinctCauses([{ cause: some(key("Unknown", 1n)) }])).toThrow(
      "Tipo di operazione non riconosciuto",
    );
  });

  it.each([
    ["the loaded operation's", true, (2025 << 9) | (12 << 5) | 31, "09/03/2026"],
    ["the parent's", false, (2025 << 9) | (12 << 5) | 31, "31/12/2025"],
    ["none", false, undefined, undefined],
  ])("dates a branch by %s", (_, loaded, given, expected) => {
    const d = loaded ? details(key("SupplierReceipt", 1n), []) : undefined;
    expect(branchDate(d, given)).toBe(expected);
  });

  it("loads an operation once however many ask, and again after a failure", async () => {
    let calls = 0;
    let fail = true;
    const cache = createLoadCache(() => {
      calls += 1;
      return fail
        ? Promise.reject(new Error("no"))
        : Promise.resolve(details(key("SupplierReceipt", 1n), []));
    });
    await expect(cache.load(key("SupplierReceipt", 1n))).rejects.toThrow("no");
    fail = false;
    const [first, second] = await Promise.all([
      cache.load(key("SupplierReceipt", 1n)),
      cache.load({ id: 1n, kind: { variant: "SupplierReceipt" } }),
    ]);
    expect(first).toBe(second);
    expect(calls).toBe(2);
    cache.clear();
    await cache.load(key("SupplierReceipt", 1n));
    expect(calls).toBe(3);
  });
});

describe("the controller", () => {
  it("shows only the latest open, and clears its key once the popup has closed", async () => {
    let closed: (() => void) | undefined;
    // A stand-in popup naming its operation and whether it is open.
    const module = {
      InventoryCostTreePopup: (p: { operation: OperationKey; isOpen: boolean; onAfterClose: () => void }) => {
        closed = p.onAfterClose;
        return (
          <span data-testid="popup">
            {p.operation.kind.variant} {String(p.isOpen)}
          </span>
        );
      },
    } as unknown as typeof import("../InventoryCostTree");
    const first = deferred<typeof module>();
    const loads = [first.promise, Promise.resolve(module)];
    let popup!: ReturnType<typeof createInventoryCostPopup>;
    render(() => {
      popup = createInventoryCostPopup({
        loadOperation: () => new Promise(() => undefined),
        showOperationDetails: () => Promise.resolve(),
        loadModule: () => loads.shift() ?? Promise.resolve(module),
      });
      return <>{popup.content()}</>;
    });
    const early = popup.open(key("SupplierReceipt", 1n));
    await popup.open(key("Production", 2n));
    first.resolve(module);
    await early;
    expect(popup.requests()).toBe(2);
    expect(screen.getByTestId("popup").textContent).toBe("Production true");
    closed?.();
    await waitFor(() => expect(screen.queryByTestId("popup")).toBeNull());
  });

  it("refuses an open whose module cannot be fetched, and fetches it on the next", async () => {
    const module = {
      InventoryCostTreePopup: () => <span data-testid="popup" />,
    } as unknown as typeof import("../InventoryCostTree");
    let attempts = 0;
    let popup!: ReturnType<typeof createInventoryCostPopup>;
    render(() => {
      popup = createInventoryCostPopup({
        loadOperation: () => new Promise(() => undefined),
        showOperationDetails: () => Promise.resolve(),
        loadModule: () =>
          ++attempts === 1 ? Promise.reject(new Error("Modulo non disponibile")) : Promise.resolve(module),
      });
      return <>{popup.content()}</>;
    });
    await expect(popup.open(key("Production", 2n))).rejects.toThrow("Modulo non disponibile");
    await popup.open(key("Production", 2n));
    expect(screen.getByTestId("popup")).toBeTruthy();
  });
});

function mount(
  load: (key: OperationKey) => Promise<InventoryOperationDetailsView>,
  show = vi.fn(() => Promise.resolve()),
) {
  const onOpenChange = vi.fn();
  const rendered = render(() => (
    <LocaleProvider messages={itITMessages}>
      <ApplicationHost>
        <InventoryCostTreePopup
          operation={key("CustomerShipment", 9n)}
          isOpen
          onOpenChange={onOpenChange}
          onAfterClose={() => undefined}
          loadOperation={load}
          showOperationDetails={show}
        />
      </ApplicationHost>
    </LocaleProvider>
  ));
  return { ...rendered, onOpenChange, show };
}

describe("the popup", () => {
  const RECEIPT = key("SupplierReceipt", 3n);
  const root = details(
    key("CustomerShipment", 9n),
    [
      {
        quantity: -3000n,
        value: -750n,
        lots: [
          { source: RECEIPT, quantity: 1000n, value: 250n },
          { source: RECEIPT, quantity: 2000n, value: 500n },
          { source: key("Unknown", 5n), quantity: 1n, value: 1n },
        ],
      },
      { article: 99, quantity: 0n },
    ],
    [{ key: RECEIPT, date: (2026 << 9) | (2 << 5) | 1 }],
  );

  it("walks to a lot loaded once for two paths, names missing articles and shows a bad kind as its branch's error", async () => {
    const load = vi.fn((k: OperationKey) =>
      Promise.resolve(
        k.kind.variant === "CustomerShipment" ? root : details(RECEIPT, [{ quantity: 3000n, value: 750n }]),
      ),
    );
    mount(load);
    const tree = await screen.findByRole("tree", { name: "Calcolo dei costi" });
    await within(tree).findByText("Materiali base");
    expect(tree.textContent).toContain("Articolo 99 · QTA 0,000");
    // The movement of nothing (incoming, so first) has no unit costs: its table's "Unitario" cells are empty.
    const nothing = tree.querySelector("table");
    expect([...(nothing?.querySelectorAll("tbody td") ?? [])].map((td) => td.textContent)).toEqual([
      "",
      "€ 0",
      "",
      "€ 0",
    ]);
    expect(screen.getByRole("alert").textContent).toContain("Tipo di operazione non riconosciuto");
    expect(screen.getAllByText(/Quota utilizzata: 1,000, base € 2,5/).length).toBe(1);
    const toggles = screen.getAllByRole("button", { name: "Espandi Carico ordine a fornitore 3" });
    expect(toggles.length).toBe(2);
    expect(screen.getAllByText("01/02/2026").length).toBe(2);
    for (const toggle of toggles) fireEvent.click(toggle);
    await waitFor(() =>
      expect(screen.getAllByRole("button", { name: "Comprimi Carico ordine a fornitore 3" }).length).toBe(2),
    );
    // The receipt is loaded once for both of its paths.
    expect(load.mock.calls.filter(([k]) => k.kind.variant === "SupplierReceipt").length).toBe(1);
  });

  it("shows a failed load with Riprova, which asks the server again", async () => {
    let calls = 0;
    mount(() => {
      calls += 1;
      return calls === 1 ? Promise.reject(new Error("Errore del server")) : Promise.resolve(root);
    });
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("Errore del server");
    fireEvent.click(within(alert).getByRole("button", { name: "Riprova" }));
    await screen.findByText("Materiali base");
    expect(calls).toBe(2);
  });

  it("shows details it cannot read, a provenance of tag 0, as its branch's load error", async () => {
    const codec = serviceCodec("InventoryOperationDetailsCodec");
    const encoded = (provenance: unknown): Uint8Array => {
      const movement = {
        provenance,
        operation: RECEIPT,
        cause: none,
        quantity: 1000n,
        global_quantity_after: 0n,
        value_1: 0n,
        value_2: 0n,
        unit_cost_1_after: 0n,
        unit_cost_2_after: 0n,
        other_location_id: none,
        effective_at: MARCH_9,
        article_id: 7,
        location_id: 1,
        event_ordinal: 0,
      };
      const value = {
        ...details(RECEIPT, []),
        operation: { ...details(RECEIPT, []).operation, movements: [movement] },
      };
      const bytes = new Uint8Array(codec.serializedSize(value));
      codec.serializeInto(value, bytes, 0);
      return bytes;
    };
    const bytes = encoded(none);
    // Of the same size, the two differ in the provenance's tag alone.
    const weighted = encoded({ variant: "WeightedBasis", value: { quantity: 0n, value_1: 0n, value_2: 0n } });
    const tag = bytes.findIndex((byte, i) => byte !== weighted[i]);
    expect(tag).toBeGreaterThan(0);
    bytes[tag] = 0;
    mount((k) =>
      k.kind.variant === "CustomerShipment"
        ? Promise.resolve(root)
        : Promise.resolve().then(() => codec.parse(bytes) as InventoryOperationDetailsView),
    );
    await screen.findByText("Materiali base");
    const [toggle] = screen.getAllByRole("button", { name: "Espandi Carico ordine a fornitore 3" });
    if (toggle) fireEvent.click(toggle);
    const failed = await waitFor(() => {
      const alert = screen.getAllByRole("alert").find((a) => a.textContent.includes("enum tag"));
      if (!alert) throw new Error("no load error yet");
      return alert;
    });
    expect(within(failed).getByRole("button", { name: "Riprova" })).toBeTruthy();
  });

  it("shows a movement's lots 25 at a time", async () => {
    const lots = Array.from({ length: 60 }, (_, i) => ({
      source: key("SupplierReceipt", BigInt(100 + i)),
      quantity: 1000n,
      value: 10n,
    }));
    mount(() => Promise.resolve(details(key("CustomerShipment", 9n), [{ quantity: -60000n, lots }])));
    const shown = (): number => screen.queryAllByText(/^Quota utilizzata: /).length;
    await waitFor(() => expect(shown()).toBe(25));
    for (const expected of [50, 60]) {
      fireEvent.click(screen.getByRole("button", { name: "Mostra altri lotti" }));
      await waitFor(() => expect(shown()).toBe(expected));
    }
    expect(screen.queryByRole("button", { name: "Mostra altri lotti" })).toBeNull();
  });

  it("ends a cycle with the note and a disabled toggle", async () => {
    const cycle = details(key("CustomerShipment", 9n), [
      {
        quantity: -1000n,
        value: -100n,
        lots: [{ source: key("CustomerShipment", 9n), quantity: 1000n, value: 100n }],
      },
    ]);
    mount(() => Promise.resolve(cycle));
    await screen.findByText("Operazione già presente in questo percorso.");
    const toggles = screen.getAllByRole("button", { name: "Espandi Scarico ordine da cliente 9" });
    expect(toggles.some((b) => (b as HTMLButtonElement).disabled)).toBe(true);
  });

  it("keeps the popup open with a show-details failure in its branch, and closes it after a success", async () => {
    const show = vi.fn((): Promise<void> =>
      Promise.reject(new Error("Documento dell\u2019operazione non trovato")),
    );
    const { onOpenChange } = mount(() => Promise.resolve(root), show);
    await screen.findByText("Materiali base");
    fireEvent.click(screen.getByRole("button", { name: "Dettagli Scarico ordine da cliente 9" }));
    await waitFor(() =>
      expect(
        screen.getAllByRole("alert").some((a) => a.textContent?.includes("Documento dell\u2019operazione")),
      ).toBe(true),
    );
    expect(onOpenChange).not.toHaveBeenCalled();
    show.mockImplementation(() => Promise.resolve());
    fireEvent.click(screen.getByRole("button", { name: "Dettagli Scarico ordine da cliente 9" }));
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
  });

  it("drops a result that arrives after the popup is gone", async () => {
    const late = deferred<InventoryOperationDetailsView>();
    const { unmount } = mount(() => late.promise);
    await screen.findByText("Caricamento costi…");
    unmount();
    late.resolve(root);
    await late.promise;
    expect(screen.queryByText("Materiali base")).toBeNull();
  });
});
