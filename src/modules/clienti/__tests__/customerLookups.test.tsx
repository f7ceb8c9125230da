// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { renderConnected } from "../../../selects/__tests__/connected-render";
import {
  optionTexts,
  pressKey,
  settle,
  stubResizeObserver,
  openList,
  searchFor,
  typeText,
} from "../../../selects/__tests__/select-test-support";
import { CustomerAgentSelect, CustomerSelect, CustomerSiteSelect } from "../customerLookups";

type Row = readonly [number, string, string];

const server = vi.hoisted(() => {
  const pending = new Map<number, (rows: unknown) => void>();
  return {
    get_clienti: vi.fn(async (): Promise<unknown> => [
      [1, "Rossi Utensili S.r.l.", "01234567890"],
      [2, "Bianchi & Figli S.p.A.", "09876543210"],
      [3, "Forlì Meccanica", "01299999999"],
    ]),
    get_sedi_cliente: vi.fn(
      (customer: number): Promise<unknown> => new Promise((resolve) => pending.set(customer, resolve)),
    ),
    get_agenti_cliente: vi.fn(async (customer: number): Promise<unknown> =>
      customer === 1
        ? [
            [11, "Mario Neri"],
            [12, "Lucia Gallo"],
          ]
        : [],
    ),
    /** Answers the pending site read of a customer. */
    sites(customer: number, rows: readonly Row[]) {
      pending.get(customer)?.(rows);
      pending.delete(customer);
    },
    reset() {
      pending.clear();
    },
  };
});
vi.mock("../../../tavix-api", () => {
  const entry = (name: string, id: string) => ({
    stableId: id,
    module: "clienti_select",
    object: null,
    name,
    path: `clienti_select::${name}`,
    kind: "function",
  });
  const metadata = new Map<unknown, object>([
    [server.get_clienti, entry("get_clienti", "44")],
    [server.get_sedi_cliente, entry("get_sedi_cliente", "45")],
    [server.get_agenti_cliente, entry("get_agenti_cliente", "46")],
  ]);
  return {
    api: { clienti_select: server },
    endpointOf: (fn: unknown) => metadata.get(fn),
  };
});

beforeAll(stubResizeObserver);
beforeEach(() => {
  server.reset();
  vi.clearAllMocks();
});
afterEach(cleanup);

const field = (name: string): HTMLElement => screen.getByRole("combobox", { name });

describe("customer select", () => {
  it("finds a customer by a word of its name or its VAT number and shows the business name", async () => {
    const chosen: (number | null)[] = [];
    renderConnected(() => <CustomerSelect aria-label="Cliente" onValueChange={(id) => chosen.push(id)} />);
    const input = field("Cliente") as HTMLInputElement;
    await waitFor(() => expect(input.disabled).toBe(false));
    expect(await openList(input)).toEqual([
      "Rossi Utensili S.r.l.01234567890",
      "Bianchi & Figli S.p.A.09876543210",
      "Forlì Meccanica01299999999",
    ]);
    expect(await searchFor(input, "098")).toEqual(["Bianchi & Figli S.p.A.09876543210"]);
    expect(await searchFor(input, "forli")).toEqual(["Forlì Meccanica01299999999"]);
    pressKey(input, "Enter");
    expect(chosen).toEqual([3]);
    expect(input.value).toBe("Forlì Meccanica");
    expect(server.get_clienti).toHaveBeenCalledTimes(1);
  });
});

describe("customer site select", () => {
  it("reads nothing without a customer, then only the chosen customer's sites", async () => {
    const [customer, setCustomer] = createSignal<number | null>(null);
    renderConnected(() => <CustomerSiteSelect aria-label="Sede" customerId={customer()} />);
    const input = field("Sede") as HTMLInputElement;
    await settle();
    expect(server.get_sedi_cliente).not.toHaveBeenCalled();
    expect(input.disabled).toBe(false); // an empty list, not a load
    expect(await openList(input)).toEqual([]);
    expect(document.body.textContent).toContain("Nessun risultato");
    pressKey(input, "Escape");

    setCustomer(1);
    await waitFor(() => expect(server.get_sedi_cliente).toHaveBeenCalledWith(1));
    expect(input.disabled).toBe(true); // loading
    server.sites(1, [
      [21, "Sede legale", "Via Roma 1, Milano"],
      [22, "Magazzino", "Via Emilia 300, Forlì"],
    ]);
    await waitFor(() => expect(input.disabled).toBe(false));
    expect(await openList(input)).toEqual([
      "Sede legaleVia Roma 1, Milano",
      "MagazzinoVia Emilia 300, Forlì",
    ]);
    typeText(input, "emilia");
    await settle();
    pressKey(input, "Enter");
    expect(input.value).toBe("Magazzino - Via Emilia 300, Forlì");

    setCustomer(2); // the first customer's sites must not show while the second's load
    await waitFor(() => expect(server.get_sedi_cliente).toHaveBeenCalledWith(2));
    expect(input.disabled).toBe(true);
    server.sites(2, [[31, "Stabilimento", "Via Po 2, Torino"]]);
    await waitFor(() => expect(input.disabled).toBe(false));
    expect(await openList(input)).toEqual(["StabilimentoVia Po 2, Torino"]);
  });
});

describe("customer agent select", () => {
  it("lists the chosen customer's agents as pairs and nothing without a customer", async () => {
    const [customer, setCustomer] = createSignal<number | null>(null);
    const chosen: (number | null)[] = [];
    renderConnected(() => (
      <CustomerAgentSelect
        aria-label="Agente"
        customerId={customer()}
        onValueChange={(id) => chosen.push(id)}
      />
    ));
    const button = field("Agente");
    await settle();
    expect(server.get_agenti_cliente).not.toHaveBeenCalled();
    setCustomer(1);
    await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
    pressKey(button, "ArrowDown");
    await settle();
    expect(optionTexts()).toEqual(["Mario Neri", "Lucia Gallo"]);
    pressKey(button, "ArrowDown");
    pressKey(button, "Enter");
    expect(chosen).toEqual([12]);
    expect(button.textContent).toContain("Lucia Gallo");
  });
});
