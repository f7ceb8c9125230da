// SearchIndex over 100,000 article-like labels: build time in both modes and query time.
// Run with: npx vitest bench --run bench/search-index.bench.ts
import { bench, describe } from "vitest";
import { createSearchIndex } from "@vantrel/plinthkit";

const WORDS = ["Vite", "Bullone", "Dado", "Rondella", "Staffa", "Profilato", "Guarnizione", "Cuscinetto"];
const FINISHES = ["zincato", "inox", "ottone", "nero", "bianco", "grezzo", "verniciato", "cromato"];
const SIZES = ["M4", "M5", "M6", "M8", "M10", "M12", "20x40", "30x60", "Ø25", "Ø32"];
const ROWS = 100_000;

const labels = Array.from({ length: ROWS }, (_, i) => {
  const word = WORDS[i % WORDS.length] ?? "";
  const finish = FINISHES[(i >> 3) % FINISHES.length] ?? "";
  const size = SIZES[(i >> 6) % SIZES.length] ?? "";
  return `${word} ${size} ${finish} città ${i.toString(36).toUpperCase()}`;
});
const textOf = (row: number): string => labels[row] ?? "";

describe("SearchIndex build, 100,000 labels", () => {
  bench("whole mode", () => void createSearchIndex(ROWS, textOf), { iterations: 5 });
  bench("words mode", () => void createSearchIndex(ROWS, textOf, { mode: "words" }), { iterations: 5 });
});

describe("SearchIndex query, 100,000 labels", () => {
  const whole = createSearchIndex(ROWS, textOf);
  const words = createSearchIndex(ROWS, textOf, { mode: "words" });
  bench("whole mode, prefix 'bull'", () => void whole.search("bull"));
  bench("whole mode, no match", () => void whole.search("zzz"));
  bench("words mode, 'm8 inox'", () => void words.search("m8 inox"));
  bench("words mode, 'citta' (every row)", () => void words.search("citta"));
});
