import { describe, expect, it, vi } from "vitest";
import { categoryImagePath, uploadCategoryImage } from "../categoryImage";
import { discountsText, subcategorySavable, type SubcategoryRecord } from "../CommercialCategories";

describe("a category's image", () => {
  it.each([
    ["abc 1", "/files/abc%201"],
    ["f3a9/../x", "/files/f3a9%2F..%2Fx"],
    ["https://cdn.example.org/viso.png", "https://cdn.example.org/viso.png"],
    ["HTTP://cdn.example.org/a.png", "HTTP://cdn.example.org/a.png"],
    ["/images/casa.png", "/images/casa.png"],
    ["DATA:image/png;base64,AAAA", "DATA:image/png;base64,AAAA"],
    ["blob:http://localhost/1", "blob:http://localhost/1"],
    ["httpsish", "/files/httpsish"],
  ])("%s loads from %s", (reference, address) => {
    expect(categoryImagePath(reference)).toBe(address);
  });

  const answer = (status: number, body: string) => () => Promise.resolve(new Response(body, { status }));
  it.each([
    ["an id", answer(200, "  4f2a\n"), { id: "4f2a" }],
    ["a refusal", answer(415, "unsupported"), { error: "Caricamento immagine non riuscito (415)." }],
    [
      "a blank body",
      answer(201, " \n"),
      { error: "Il server non ha restituito l'identificativo dell'immagine." },
    ],
    ["a network error", () => Promise.reject(new TypeError("Failed to fetch")), { error: "Failed to fetch" }],
  ])("an upload answered with %s", async (_, fake, expected) => {
    const send = vi.fn(fake);
    const file = new File([new Uint8Array([0x89, 0x50])], "viso.png", { type: "image/png" });
    const upload = uploadCategoryImage(file, send as unknown as typeof fetch);
    if ("id" in expected) await expect(upload).resolves.toBe(expected.id);
    else await expect(upload).rejects.toThrow(expected.error);
    const [path, init] = send.mock.calls[0] as unknown as [string, RequestInit];
    expect(path).toBe("/files");
    expect(init.method).toBe("POST");
    const parts = [...(init.body as FormData).entries()];
    expect(parts.map(([name]) => name)).toEqual(["file"]);
    expect((parts[0]?.[1] as File).name).toBe("viso.png");
  });
});

describe("a subcategory", () => {
  const blank: SubcategoryRecord = {
    id: null,
    category_id: 3,
    name: "Creme",
    discount_1: 0,
    discount_2: 0,
    discount_3: 0,
    agent_commission: 0,
  };
  it.each([
    [{}, true],
    [{ discount_1: 100, agent_commission: 100 }, true],
    [{ discount_1: 101 }, false],
    [{ discount_2: 12.5 }, false],
    [{ agent_commission: -1 }, false],
    [{ name: "   " }, false],
  ])("%o can be saved: %s", (change, savable) => {
    expect(subcategorySavable({ ...blank, ...change })).toBe(savable);
  });

  it("shows its discounts in their plain form", () => {
    expect(discountsText({ discount_1: 10, discount_2: 5, discount_3: 0 })).toBe("10%, 5%, 0%");
  });
});
