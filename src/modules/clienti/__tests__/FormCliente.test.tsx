// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@solidjs/testing-library";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import { stubResizeObserver } from "../../../selects/__tests__/select-test-support";
import { allPermissions, renderWindow } from "../../../test-kit/renderWindow";
import { emptyCustomer, saveCustomer } from "../customerFormValue";
import { ModificaCliente } from "../FormCliente";

beforeAll(() => {
  stubLayoutApis();
  stubResizeObserver();
});
afterEach(cleanup);

const CATALOGUE = "clienti_form::get_categorie_articoli";

/** A stored customer who takes "Sgrassatori" (31) at its own terms. */
function record() {
  const customer = saveCustomer({
    ...emptyCustomer(),
    id: 9,
    ragione_sociale: "Rossi Utensili S.r.l.",
    sede: 1,
    gruppo: 2,
    classificazione: 3,
    codice: 1001,
    id_metodo_di_pagamento: 4,
    porto: 5,
  })?.[0];
  return {
    customer,
    subcategory_discounts: [
      { subcategory_id: 31, discount_1: 5, discount_2: 0, discount_3: 0, agent_commission: 2 },
    ],
  };
}

const subcategory = (id: number, name: string) => ({
  id: { variant: "Some", value: id },
  category_id: 3,
  discount_1: 1,
  discount_2: 0,
  discount_3: 0,
  agent_commission: 1,
  name,
});

describe("the customer's treated categories", () => {
  it("keep what the user ticked when the catalogue is read again after a change of the customers", async () => {
    const shown = await renderWindow(
      ModificaCliente,
      { idCliente: 9 },
      {
        permissions: allPermissions(),
        answers: {
          "clienti_form::get_data": record,
          // Every read answers a new reply, as the server's does.
          [CATALOGUE]: () => ({
            categories: [[3, "Detergenti"]],
            subcategories: [subcategory(31, "Sgrassatori"), subcategory(32, "Lucidanti")],
          }),
        },
      },
    );
    fireEvent.click(await screen.findByRole("tab", { name: "Categorie trattate" }));
    const box = async (name: string) =>
      (await screen.findByRole("checkbox", { name: `Abilita ${name}` })) as HTMLInputElement;
    await waitFor(async () => expect((await box("Sgrassatori")).checked).toBe(true));
    fireEvent.click(await box("Lucidanti"));
    await waitFor(async () => expect((await box("Lucidanti")).checked).toBe(true));
    fireEvent.click(await box("Sgrassatori"));
    await waitFor(async () => expect((await box("Sgrassatori")).checked).toBe(false));
    // Another window saved a customer: the server names the domain, and the catalogue is read again.
    shown.invalidate("clienti");
    await waitFor(() => expect(shown.server.paths().filter((p) => p === CATALOGUE).length).toBe(2));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect([(await box("Sgrassatori")).checked, (await box("Lucidanti")).checked]).toEqual([false, true]);
  });
});
