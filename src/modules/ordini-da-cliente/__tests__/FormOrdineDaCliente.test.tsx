// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@solidjs/testing-library";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import {
  openList,
  optionNamed,
  pressKey,
  searchFor,
  stubResizeObserver,
} from "../../../selects/__tests__/select-test-support";
import { allPermissions, renderWindow } from "../../../test-kit/renderWindow";
import { SAVE_INVALID_TEXT } from "../../fornitori/FormFornitore";
import { NuovoOrdineDaCliente } from "../FormOrdineDaCliente";

beforeAll(() => {
  stubLayoutApis();
  stubResizeObserver();
});
afterEach(cleanup);

const terms = (payment: number, transport: number, cashDiscount: number) => ({
  payment_method_id: payment,
  transport_type_id: transport,
  cash_discount: cashDiscount,
});

/** Answers that a test gives later, in the order it chooses. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const lookups = {
  "clienti_select::get_clienti": [
    [1, "Rossi Utensili S.r.l.", "01234567890"],
    [2, "Bianchi & Figli S.p.A.", "09876543210"],
  ],
  "clienti_select::get_sedi_cliente": [[21, "Sede legale", "Via Roma 1, Milano"]],
  "clienti_select::get_agenti_cliente": [
    [11, "Mario Neri"],
    [12, "Lucia Gallo"],
  ],
  "clienti_form::get_metodi_di_pagamento": [
    [3, "Bonifico 30 gg"],
    [4, "Ri.Ba. 60 gg"],
  ],
  "clienti_form::get_tipi_trasporto": [
    [5, "Franco"],
    [6, "Assegnato"],
  ],
  "general::get_iva_corrente": [1, 22, "IVA 22%"],
  "ordini_da_cliente_form::get_articoli_cliente": [],
};

async function chooseCustomer(name: string): Promise<void> {
  const input = screen.getByRole("combobox", { name: /^Cliente/ }) as HTMLInputElement;
  await waitFor(() => expect(input.disabled).toBe(false));
  await searchFor(input, name);
  pressKey(input, "Enter");
}

const cashDiscount = (): string => (screen.getByLabelText(/^Sconto cassa/) as HTMLInputElement).value;
const shown = (label: RegExp): string => screen.getByRole("combobox", { name: label }).textContent ?? "";

describe("a new customer order's defaults", () => {
  it("applies the current customer's terms and first agent, and ignores a late answer for the one before", async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let asked = 0;
    await renderWindow(NuovoOrdineDaCliente, undefined, {
      permissions: allPermissions(),
      answers: {
        ...lookups,
        "ordini_da_cliente_form::get_info_cliente": () => answers[asked++]?.promise,
      },
    });
    await chooseCustomer("Rossi");
    await waitFor(() => expect(asked).toBe(1));
    await chooseCustomer("Bianchi");
    await waitFor(() => expect(asked).toBe(2));
    // The second customer's terms come first; the first customer's, arriving after, change nothing.
    answers[1]?.resolve(terms(4, 6, 3));
    await waitFor(() => expect(cashDiscount()).toBe("3"));
    answers[0]?.resolve(terms(3, 5, 7));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(cashDiscount()).toBe("3");
    expect(shown(/^Metodo di pagamento/)).toContain("Ri.Ba. 60 gg");
    expect(shown(/^Porto/)).toContain("Assegnato");
    await waitFor(() => expect(shown(/^Agente/)).toContain("Mario Neri"));
  });
});

describe("a new customer order's agent", () => {
  it("stays the user's choice when the customer's agents are read again after a change of the customers", async () => {
    const rendered = await renderWindow(NuovoOrdineDaCliente, undefined, {
      permissions: allPermissions(),
      answers: {
        ...lookups,
        // Every read answers a new reply, as the server's does.
        "clienti_select::get_agenti_cliente": () => [
          [11, "Mario Neri"],
          [12, "Lucia Gallo"],
        ],
        "ordini_da_cliente_form::get_info_cliente": terms(4, 6, 3),
      },
    });
    await chooseCustomer("Rossi");
    await waitFor(() => expect(shown(/^Agente/)).toContain("Mario Neri"));
    await openList(screen.getByRole("combobox", { name: /^Agente/ }));
    fireEvent.click(optionNamed("Lucia Gallo"));
    await waitFor(() => expect(shown(/^Agente/)).toContain("Lucia Gallo"));
    rendered.invalidate("clienti");
    await waitFor(() =>
      expect(rendered.server.paths().filter((p) => p === "clienti_select::get_agenti_cliente").length).toBe(
        2,
      ),
    );
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(shown(/^Agente/)).toContain("Lucia Gallo");
  });
});

describe("saving a customer order", () => {
  it.each([
    ["does nothing while the current VAT rate loads", () => new Promise(() => undefined), false],
    ["validates once the rate is in", () => lookups["general::get_iva_corrente"], true],
  ] as const)("%s", async (_name, rate, refused) => {
    const rendered = await renderWindow(NuovoOrdineDaCliente, undefined, {
      permissions: allPermissions(),
      answers: { ...lookups, "general::get_iva_corrente": rate },
    });
    await waitFor(() => expect(rendered.server.paths()).toContain("general::get_iva_corrente"));
    fireEvent.click(await screen.findByRole("button", { name: "Salva" }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(document.body.textContent?.includes(SAVE_INVALID_TEXT)).toBe(refused);
    expect(rendered.server.paths()).not.toContain("ordini_da_cliente_form::insert_ordine_da_cliente");
  });
});
