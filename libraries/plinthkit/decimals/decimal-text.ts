/** Largest number of decimal digits a fixed-point value may keep. */
export const MAX_DECIMAL_SCALE = 100;

const DECIMAL_TEXT = /^([+-]?)(?:(\d+)(?:\.(\d*))?|\.(\d+))$/;

/** Throws unless `scale` is an integer from 0 to 100. */
export function checkDecimalScale(scale: number): void {
  if (!Number.isInteger(scale) || scale < 0 || scale > MAX_DECIMAL_SCALE) {
    throw new RangeError("Decimal scale must be an integer from 0 to 100");
  }
}

function dropLeadingZeros(digits: string): string {
  const trimmed = digits.replace(/^0+/, "");
  return trimmed === "" ? "0" : trimmed;
}

/** Rounds the kept digits half to even by the digits dropped after them. */
function roundHalfEven(kept: string, dropped: string): string {
  const first = dropped.charCodeAt(0) - 48;
  if (dropped === "" || first < 5) return dropLeadingZeros(kept);
  const exactHalf = first === 5 && /^0*$/.test(dropped.slice(1));
  const lastKept = kept.charCodeAt(kept.length - 1) - 48;
  if (exactHalf && lastKept % 2 === 0) return dropLeadingZeros(kept);
  return (BigInt(kept) + 1n).toString();
}

function signed(negative: boolean, magnitude: string): string {
  return negative && magnitude !== "0" ? `-${magnitude}` : magnitude;
}

/** Plain decimal text ("-12.345") to the integer text of its value at `scale`, rounded half to even. */
export function decimalToIntegerText(text: string, scale: number): string {
  checkDecimalScale(scale);
  const match = DECIMAL_TEXT.exec(text.trim());
  if (!match) throw new SyntaxError("Invalid decimal number");
  const integer = match[2] ?? "0";
  const fraction = match[3] ?? match[4] ?? "";
  const kept = integer + fraction.slice(0, scale).padEnd(scale, "0");
  return signed(match[1] === "-", roundHalfEven(kept, fraction.slice(scale)));
}

/** Moves integer text from one scale to another; dropped digits round half to even. */
export function rescaleIntegerText(text: string, from: number, to: number): string {
  if (from === to || text === "0") return text;
  const negative = text.startsWith("-");
  const magnitude = negative ? text.slice(1) : text;
  if (to > from) return signed(negative, magnitude + "0".repeat(to - from));
  const padded = magnitude.padStart(from - to + 1, "0");
  const cut = padded.length - (from - to);
  return signed(negative, roundHalfEven(padded.slice(0, cut), padded.slice(cut)));
}
