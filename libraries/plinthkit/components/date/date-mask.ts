const MAX_DATE_DIGITS = 8;

/** Digits as "dd/mm/yyyy" while typing: "1", "12", "12/3", "12/34", "12/34/5678". */
export function maskDateDigits(text: string): string {
  const digits = text.replace(/\D/g, "").slice(0, MAX_DATE_DIGITS);
  if (digits.length <= 2) return digits;
  if (digits.length <= 4) return `${digits.slice(0, 2)}/${digits.slice(2)}`;
  return `${digits.slice(0, 2)}/${digits.slice(2, 4)}/${digits.slice(4)}`;
}

/** Each side of a "-" masked as a date; without one, up to 16 digits split into two dates. */
export function maskDateRangeText(text: string): string {
  if (text.includes("-")) return text.split("-").map(maskDateDigits).join(" - ");
  const digits = text.replace(/\D/g, "").slice(0, 2 * MAX_DATE_DIGITS);
  if (digits.length <= MAX_DATE_DIGITS) return maskDateDigits(digits);
  return `${maskDateDigits(digits.slice(0, MAX_DATE_DIGITS))} - ${maskDateDigits(digits.slice(MAX_DATE_DIGITS))}`;
}

/**
 * The masked text and where the caret goes: the end of the masked text before the caret, short of the
 * space the mask adds after a range's "-", so that Backspace there takes the "-" next and not that space
 * again, which the mask would put back each time.
 */
export function applyDateMask(text: string, caret: number, range: boolean): { text: string; caret: number } {
  const mask = range ? maskDateRangeText : maskDateDigits;
  const masked = mask(text);
  return { text: masked, caret: Math.min(mask(text.slice(0, caret)).trimEnd().length, masked.length) };
}
