import { describe, expect, it } from "vitest";
import { createMenuTypeahead, findTypeaheadMatch, TYPEAHEAD_RESET_MS } from "../menu-typeahead";

describe("menu typeahead", () => {
  it("extends the buffer within the pause and starts afresh after it", () => {
    let now = 1000;
    const typeahead = createMenuTypeahead("it-IT", () => now);
    expect(typeahead.type("E")).toBe("e");
    now += TYPEAHEAD_RESET_MS;
    expect(typeahead.type("s")).toBe("es");
    now += TYPEAHEAD_RESET_MS + 1;
    expect(typeahead.type("x")).toBe("x");
    typeahead.clear();
    expect(typeahead.type("a")).toBe("a");
  });

  const texts = ["Esporta CSV", "  Elimina", "esporta PDF", "Apri"];
  it.each([
    [-1, "es", 0],
    [0, "es", 2],
    [2, "es", 0],
    [3, "e", 0],
    [1, "el", 1],
    [0, "z", -1],
  ])("from item %i finds %s at %i", (current, search, expected) => {
    expect(findTypeaheadMatch(texts, current, search, "it-IT")).toBe(expected);
  });

  it("lower-cases by the locale", () => {
    expect(findTypeaheadMatch(["Istanbul", "İzmir"], -1, "iz", "tr-TR")).toBe(1);
    expect(createMenuTypeahead("tr-TR").type("I")).toBe("ı");
  });
});
