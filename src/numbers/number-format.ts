/**
 * A platform number formatter that shows a sign only on negative values and always rounds half to even.
 * @example numberFormat("de-DE", { maximumFractionDigits: 2 }).format(2.345) // "2,34"
 */
export function numberFormat(locale: string, options: Intl.NumberFormatOptions = {}): Intl.NumberFormat {
  return new Intl.NumberFormat(locale, { signDisplay: "negative", ...options, roundingMode: "halfEven" });
}

/** The Italian number formatter of the screens. */
export const formatNumber: Intl.NumberFormat = numberFormat("it-IT");

const money = numberFormat("de-DE", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** An amount of money as screens show it: "€ 1.234,50". */
export function formatMoney(amount: number): string {
  return `€ ${money.format(amount)}`;
}
