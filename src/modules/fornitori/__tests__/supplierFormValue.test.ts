import { describe, expect, it } from "vitest";
import { emptySupplier, loadSupplier, saveSupplier, type SupplierFormValue } from "../supplierFormValue";

const filled = (): SupplierFormValue => ({
  ...emptySupplier(),
  id: 7,
  business_name: "Ditta",
  municipality_id: 5,
  prizes: [{ id: 3, start_date: 100, end_date: 200, minimum_amount: 10, percentage: 2 }],
  payment_methods: [{ id: null, payment_method_id: 1 }],
  contacts: [{ id: null, name: "", role: "", telephone: "", mobile: "", email: "" }],
  articles: [{ id: 9, article_id: 9, supplier_code: "X" }],
});

describe("the supplier record", () => {
  it.each<[string, (v: SupplierFormValue) => void]>([
    ["no seat", (v) => (v.municipality_id = null)],
    ["a prize without its end", (v) => (v.prizes = v.prizes.map((p) => ({ ...p, end_date: null })))],
    ["a prize without its start", (v) => (v.prizes = v.prizes.map((p) => ({ ...p, start_date: null })))],
    [
      "a payment row without its method",
      (v) => (v.payment_methods = v.payment_methods.map((m) => ({ ...m, payment_method_id: null }))),
    ],
    [
      "an article row with only a code",
      (v) => (v.articles = v.articles.map((a) => ({ ...a, article_id: null }))),
    ],
  ])("is not sent with %s", (_name, change) => {
    const value = filled();
    change(value);
    expect(saveSupplier(value)).toBeNull();
  });

  it("goes out with ids as options and comes back as it went", () => {
    const wire = saveSupplier(filled());
    if (wire === null) throw new Error("the record was not converted");
    expect(wire.id).toEqual({ variant: "Some", value: 7 });
    expect(wire.payment_methods[0]?.id).toEqual({ variant: "None" });
    // Contacts go as they are, empty texts included.
    expect(wire.contacts).toHaveLength(1);
    expect(loadSupplier(wire)).toEqual(filled());
  });
});
