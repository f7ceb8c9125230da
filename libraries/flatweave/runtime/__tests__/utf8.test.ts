import { describe, expect, it } from "vitest";
import { ASCII_CUT_BYTES, decodeCheckedUtf8, scanUtf8 } from "../utf8";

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
    ["long ASCII", [...new TextEncoder().encode("Fornitore 12 S.p.A. ".repeat(60))]],
    ["long ASCII, bad last byte", [...new TextEncoder().encode("Fornitore 12 S.p.A. ".repeat(60)), 0xff]],
    ["replacement character", [0x41, 0xef, 0xbf, 0xbd, 0x41]],
    ["replacement character, then a stray byte", [0xef, 0xbf, 0xbd, 0x41, 0xff]],
  ];
  it.each(cases)("%s", (_name, bytes) => {
    for (const piece of [1, 3, 8, 300, 1200, 49152]) expectAgrees(Uint8Array.from(bytes), piece);
  });

  it.each(cases)("decodes %s as the strict decoder does, when given as checked", (_name, bytes) => {
    expect(decodeCheckedUtf8(Uint8Array.from(bytes))).toBe(decoded(Uint8Array.from(bytes)));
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

  it("scans windows shorter than a word at every offset, up to the end of their buffer", () => {
    const texts = [[0x41], [0xc3, 0xa8], [0x41, 0xc3, 0xa8], [0xe2, 0x82, 0xac], [0xc3], [0x41, 0xff]];
    for (const text of texts) {
      for (let start = 0; start < 4; start++) {
        const buffer = new Uint8Array(start + text.length);
        buffer.set(text, start);
        expectAgrees(buffer.subarray(start), 8);
      }
    }
  });

  it("scans a shared backing store as it scans a copy of it", () => {
    for (const text of ["Fornitore 12 S.p.A. ".repeat(40), `${"a".repeat(300)}è${"b".repeat(300)}`]) {
      const bytes = new TextEncoder().encode(text);
      const shared = new Uint8Array(new SharedArrayBuffer(bytes.length + 3), 3, bytes.length);
      shared.set(bytes);
      expect(scanUtf8(shared, 100)).toEqual(scanUtf8(bytes, 100));
      shared[shared.length - 1] = 0xff;
      expect(scanUtf8(shared, 100)).toBeUndefined();
    }
  });

  // The engine decodes everything after a piece's first character past ASCII slowly, so such a character
  // that a long ASCII run follows ends its piece; characters close together stay in one piece.
  const encode = (text: string): Uint8Array => new TextEncoder().encode(text);
  const run = "a".repeat(ASCII_CUT_BYTES);
  const cuts: [string, string, number[]][] = [
    ["a long ASCII run after a character", `xè${run}`, [3]],
    ["a short run after it", `xè${"a".repeat(ASCII_CUT_BYTES - 1)}`, []],
    ["a character at the very end", `${run}è`, []],
    ["close characters stay together", `è${"a".repeat(10)}é${run}ü`, [14]],
    ["one cut per isolated character", `è${run}é${run}`, [2, 4 + ASCII_CUT_BYTES]],
    ["a four-byte character", `😀${run}`, [4]],
  ];
  it.each(cuts)("cuts pieces: %s", (_name, text, inner) => {
    const bytes = encode(text);
    const scan = scanUtf8(bytes, 49152);
    expect(scan?.byteStarts).toEqual([0, ...inner, bytes.length]);
    for (const piece of [1, 3, 8, 300, 49152]) expectAgrees(bytes, piece);
  });
});
