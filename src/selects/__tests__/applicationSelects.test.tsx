// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, screen, waitFor } from "@solidjs/testing-library";
import { useArticleSelect, useMunicipalitySelect } from "../applicationSelects";
import { renderConnected } from "./connected-render";
import { activeOptionText, openList, pressKey, searchFor, stubResizeObserver } from "./select-test-support";

const server = vi.hoisted(() => ({
  get_articoli_search: vi.fn(async (): Promise<unknown> => [
    [1, "VIT-M8", "Vite testa esagonale M8", 3, 0.12],
    [2, "VIT-M10", "Vite testa svasata M10", 3, 0.15],
    [3, "DAD-M8", "Dado autobloccante M8", 3, 0.05],
    [4, "CAF-01", "Caffè del Perù in grani", 5, 11.9],
  ]),
  get_comuni: vi.fn(async (): Promise<unknown> => [
    [10, "Forlì", "FC", "Emilia-Romagna"],
    [11, "Forlimpopoli", "FC", "Emilia-Romagna"],
    [12, "Cantù", "CO", "Lombardia"],
    [13, "Sant'Agata de' Goti", "BN", "Campania"],
  ]),
}));
vi.mock("../../tavix-api", () => {
  const entry = (module: string, name: string, id: string) => ({
    stableId: id,
    module,
    object: null,
    name,
    path: `${module}::${name}`,
    kind: "function",
  });
  const metadata = new Map<unknown, object>([
    [server.get_articoli_search, entry("articoli_select", "get_articoli_search", "30")],
    [server.get_comuni, entry("general", "get_comuni", "70")],
  ]);
  return {
    api: { articoli_select: server, general: server },
    endpointOf: (fn: unknown) => metadata.get(fn),
  };
});

beforeAll(stubResizeObserver);
afterEach(cleanup);

interface Seen {
  readonly values: (number | null)[];
  readonly enters: number[];
}

async function mountArticle(
  props: { required?: boolean } = {},
): Promise<{ input: HTMLInputElement; seen: Seen }> {
  const seen: Seen = { values: [], enters: [] };
  renderConnected(() =>
    useArticleSelect()({
      "aria-label": "Articolo",
      required: props.required,
      onValueChange: (value) => seen.values.push(value),
      onEnter: () => seen.enters.push(seen.values.length),
    }),
  );
  const input = screen.getByRole("combobox", { name: "Articolo" }) as HTMLInputElement;
  await waitFor(() => expect(input.disabled).toBe(false));
  return { input, seen };
}

describe("the shared article select with the keyboard", () => {
  it("steps through the rows with wrapping and picks one with Enter, then calls onEnter", async () => {
    const { input, seen } = await mountArticle();
    pressKey(input, "ArrowDown"); // opens
    await waitFor(() => expect(activeOptionText(input)).toBe("VIT-M8Vite testa esagonale M8"));
    pressKey(input, "ArrowUp"); // wraps to the last
    expect(activeOptionText(input)).toBe("CAF-01Caffè del Perù in grani");
    pressKey(input, "ArrowDown"); // and back to the first
    pressKey(input, "ArrowDown");
    expect(activeOptionText(input)).toBe("VIT-M10Vite testa svasata M10");
    pressKey(input, "Enter");
    expect(seen).toEqual({ values: [2], enters: [1] });
    expect(input.value).toBe("VIT-M10 - Vite testa svasata M10");
    expect(input.getAttribute("aria-expanded")).toBe("false");
  });

  it.each([
    ["two word beginnings", "vite m8", ["VIT-M8Vite testa esagonale M8"]],
    ["a code prefix", "vit-m1", ["VIT-M10Vite testa svasata M10"]],
    ["text without its accent", "caffe peru", ["CAF-01Caffè del Perù in grani"]],
    ["upper case", "DADO", ["DAD-M8Dado autobloccante M8"]],
    ["a later word of the description", "esagon", ["VIT-M8Vite testa esagonale M8"]],
    ["no match inside a word", "agonale", []],
  ])("finds by %s", async (_case, query, expected) => {
    const { input } = await mountArticle();
    await openList(input);
    const found = await searchFor(input, query);
    expect(found).toEqual(expected);
  });

  it("Escape closes the list and keeps the value", async () => {
    const { input, seen } = await mountArticle();
    await openList(input);
    await searchFor(input, "dado");
    pressKey(input, "Enter");
    await openList(input);
    pressKey(input, "Escape");
    expect(input.getAttribute("aria-expanded")).toBe("false");
    expect(seen.values).toEqual([3]);
  });

  it.each([
    [false, null, ""],
    [true, 4, "CAF-01 - Caffè del Perù in grani"],
  ])("with required %s, Enter on an emptied text leaves %s", async (required, value, shown) => {
    const { input, seen } = await mountArticle({ required });
    await openList(input);
    await searchFor(input, "caffe");
    pressKey(input, "Enter");
    await openList(input);
    await searchFor(input, "");
    pressKey(input, "Enter");
    expect(seen.values.at(-1)).toBe(value);
    expect(input.value).toBe(shown);
  });
});

describe("the shared municipality select", () => {
  it.each([
    ["forli", ["Forlì (FC)Emilia-Romagna", "Forlimpopoli (FC)Emilia-Romagna"]],
    ["forli fc", ["Forlì (FC)Emilia-Romagna", "Forlimpopoli (FC)Emilia-Romagna"]],
    ["cantu", ["Cantù (CO)Lombardia"]],
    ["sant'agata", ["Sant'Agata de' Goti (BN)Campania"]],
    ["co", ["Cantù (CO)Lombardia"]],
  ])("folds %s to its municipalities", async (query, expected) => {
    renderConnected(() => useMunicipalitySelect()({ "aria-label": "Comune" }));
    const input = screen.getByRole("combobox", { name: "Comune" }) as HTMLInputElement;
    await waitFor(() => expect(input.disabled).toBe(false));
    await openList(input);
    expect(await searchFor(input, query)).toEqual(expected);
    pressKey(input, "Enter");
    expect(input.value).toBe(expected[0]?.replace(/\)[^)]*$/, ")"));
  });
});
