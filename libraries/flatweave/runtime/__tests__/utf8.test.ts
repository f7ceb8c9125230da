import { describe, expect, it } from "vitest";
import { scanUtf8 } from "../utf8";

const fatal = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

function decoded(bytes: Uint8Array): string | undefined {
  try {
    return fatal.decode(bytes);
  } catch {
    return undefined;
  }
}

/** The scan agrees with the engine's strict decoder, and its pieces decode to the whole text. */
function expectAgrees(bytes: Uint8Array, piece: number): void {
  const text = decoded(bytes);
  const scan = scanUtf8(bytes, piece);
  if (text === undefined) {
    expect(scan).toBeUndefined();
    return;
  }
  expect(scan).toBeDefined();
  if (scan === undefined) return;
  expect(scan.units).toBe(text.length);
  expect(scan.pairs).toBe(/[\uD800-\uDFFF]/.test(text));
  const pieces = scan.byteStarts.slice(1).map((end, k) => {
    const part = decoded(bytes.subarray(scan.byteStarts[k], end));
    expect(part?.length).toBe((scan.unitStarts[k + 1] as number) - (scan.unitStarts[k] as number));
    return part;
  });
  expect(pieces.join("")).toBe(text);
}

describe("strict UTF-8 scan", () => {
  const cases: [string, number[]][] = [
    ["empty", []],
    ["ASCII over several words", [...new TextEncoder().encode("Vite M3 zincata, confezione da 50")]],
    ["byte order mark kept as text", [0xef, 0xbb, 0xbf, 0x41]],
    ["two, three and four bytes", [0xc3, 0xa8, 0xe2, 0x82, 0xac, 0xf0, 0x9f, 0x98, 0x80]],
    ["highest scalar", [0xf4, 0x8f, 0xbf, 0xbf]],
    ["stray continuation", [0x41, 0x80, 0x41]],
    ["overlong two bytes", [0xc0, 0xaf]],
    ["overlong C1", [0xc1, 0xbf]],
    ["overlong three bytes", [0xe0, 0x9f, 0xbf]],
    ["overlong four bytes", [0xf0, 0x8f, 0xbf, 0xbf]],
    ["encoded surrogate", [0xed, 0xa0, 0x80]],
    ["above U+10FFFF", [0xf4, 0x90, 0x80, 0x80]],
    ["lead F5", [0xf5, 0x80, 0x80, 0x80]],
    ["truncated at the end", [0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0xe2, 0x82]],
    ["bad third byte", [0xe2, 0x82, 0x41]],
    ["bad fourth byte", [0xf0, 0x9f, 0x98, 0x41]],
    ["high byte in the second word", [0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0xc3, 0xa8, 0x41]],
  ];
  it.each(cases)("%s", (_name, bytes) => {
    for (const piece of [1, 3, 8, 49152]) expectAgrees(Uint8Array.from(bytes), piece);
  });

  it("agrees with the strict decoder on mutated text, at every offset of its buffer", () => {
    const text = "Magazzino è 1 — scaffale 😀 A40 ".repeat(12);
    const good = new TextEncoder().encode(text);
    let seed = 7;
    const random = (n: number): number => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    for (let round = 0; round < 200; round++) {
      const start = random(5);
      const buffer = new Uint8Array(good.length + 8);
      buffer.set(good, start);
      const bytes = buffer.subarray(start, start + good.length);
      for (let k = random(3); k > 0; k--) bytes[random(bytes.length)] = random(256);
      expectAgrees(bytes, 4 + random(64));
    }
  });
});
