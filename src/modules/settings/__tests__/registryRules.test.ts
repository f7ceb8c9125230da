import { describe, expect, it } from "vitest";
import {
  candidatesComplete,
  chooseAll,
  selectedIds,
  shownCandidates,
  type Candidate,
} from "../namedListMembers";
import { exportBaseName, isPercentage, toggledId } from "../registryParts";

const candidates: readonly Candidate[] = [
  { id: 7, selected: true, label: "Farmacia Centrale", detail: "Milano" },
  { id: 3, selected: false, label: "Erboristeria Verde", detail: "Bergamo" },
  { id: 9, selected: false, label: "Farmacia del Ponte", detail: "Forlì" },
];

describe("the registries' rules", () => {
  it.each([
    [0, true],
    [100, true],
    [55, true],
    [101, false],
    [-1, false],
    [12.5, false],
    [null, false],
  ])("the percentage %s is valid: %s", (value, valid) => {
    expect(isPercentage(value)).toBe(valid);
  });

  it.each([
    ["Ubicazioni", "ubicazioni"],
    ["Categorie commerciali articoli", "categorie-commerciali-articoli"],
    ["Liste clienti", "liste-clienti"],
  ])("the export of %s is named %s", (title, name) => {
    expect(exportBaseName(title)).toBe(name);
  });

  it("ticks append once and unticks keep the others' order", () => {
    expect(toggledId([4, 2], 9, true)).toEqual([4, 2, 9]);
    expect(toggledId([4, 2, 9], 2, true)).toEqual([4, 2, 9]);
    expect(toggledId([4, 2, 9], 4, false)).toEqual([2, 9]);
  });

  it("shows the candidates whose label and detail hold the search, without case", () => {
    expect(shownCandidates(candidates, "  ").map((c) => c.id)).toEqual([7, 3, 9]);
    expect(shownCandidates(candidates, "FARMACIA").map((c) => c.id)).toEqual([7, 9]);
    // The search runs over "label detail", so it may span the two.
    expect(shownCandidates(candidates, "verde berg").map((c) => c.id)).toEqual([3]);
  });

  it("selects all shown ones over the stored flags and saves the ids in stream order", () => {
    const shown = shownCandidates(candidates, "farmacia");
    const choices = chooseAll(chooseAll(new Map(), candidates, false), shown, true);
    expect(selectedIds(candidates, choices)).toEqual([7, 9]);
    expect(selectedIds(candidates, new Map())).toEqual([7]);
    expect(selectedIds(candidates, chooseAll(new Map(), shown, false))).toEqual([]);
  });

  it.each([
    [null, 0, false],
    [3, 2, false],
    [3, 3, true],
    [0, 0, true],
  ])("with a first page of total %s and %s rows received, complete is %s", (total, received, complete) => {
    expect(candidatesComplete(total, received)).toBe(complete);
  });
});
