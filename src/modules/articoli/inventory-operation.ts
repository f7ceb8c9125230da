import { bigintCodec, createFixedDecimalFormatter, packDate } from "@vantrel/plinthkit";
import { OPERATION_KIND_NAMES, type OperationKey, type OperationKindName } from "../../classification";
import { divideRoundHalfEven, quantityDisplayScale } from "../../numbers/quantity";
import type { DateTime } from "../../tavix-api";
import type { OperationKey as WireOperationKey } from "../../tavix-api/types";
import { formatPackedDate } from "../../tavix/temporal";

export const UNKNOWN_OPERATION_KIND = "Tipo di operazione non riconosciuto";

/** The label of each kind of stock operation. */
export const OPERATION_KIND_LABELS: Readonly<Record<OperationKindName, string>> = Object.freeze({
  SupplierReceipt: "Carico ordine a fornitore",
  ManualAdjustment: "Rettifica manuale",
  AutomaticAdjustment: "Rettifica automatica",
  Production: "Produzione",
  CustomerShipment: "Scarico ordine da cliente",
  LocationTransfer: "Spostamento",
});

/** The fields of a movements-list row that name its operation. */
export interface OperationRowFields {
  readonly operation_id_high: number;
  readonly operation_id_low: number;
  readonly operation_kind: number;
}

function kindOfNumber(kind: number): OperationKindName {
  const name = Number.isInteger(kind) ? OPERATION_KIND_NAMES[kind - 1] : undefined;
  if (name === undefined) throw new Error(UNKNOWN_OPERATION_KIND);
  return name;
}

/** The operation a movements-list row belongs to. */
export function operationKeyOfRow(row: OperationRowFields): OperationKey {
  const id = (BigInt(row.operation_id_high >>> 0) << 32n) + BigInt(row.operation_id_low >>> 0);
  return { id, kind: { variant: kindOfNumber(row.operation_kind) } };
}

/** A plain copy of a key read from the wire (a view lives only as long as its message). */
export function normaliseOperationKey(key: {
  readonly id: bigint;
  readonly kind: { readonly variant: string };
}): OperationKey {
  const variant = key.kind.variant;
  if (!(OPERATION_KIND_NAMES as readonly string[]).includes(variant)) throw new Error(UNKNOWN_OPERATION_KIND);
  return { id: key.id, kind: { variant: variant as OperationKindName } };
}

function knownKind(key: OperationKey): OperationKindName {
  if (key.kind.variant === "Unknown") throw new Error(UNKNOWN_OPERATION_KIND);
  return key.kind.variant;
}

/** The key as the endpoints take it. */
export function wireOperationKey(key: OperationKey): WireOperationKey {
  return { id: key.id, kind: { variant: knownKind(key) } };
}

/** The value of a wire optional that is Some, else null. */
export function someValue<T>(option: { readonly variant: string; readonly value?: T }): T | null {
  return option.variant === "Some" && option.value !== undefined ? option.value : null;
}

/** The identity of an operation in maps and sets: "SupplierReceipt:42". */
export function operationKeyText(key: OperationKey): string {
  return `${key.kind.variant}:${key.id.toString()}`;
}

export function operationKindLabel(key: OperationKey): string {
  return OPERATION_KIND_LABELS[knownKind(key)];
}

/** A fixed-decimal value as Italian text at its scale, shown to `displayScale` digits. */
export function quantityText(value: bigint, scale: number, displayScale = quantityDisplayScale()): string {
  return createFixedDecimalFormatter(scale, "it-IT", bigintCodec, { displayScale }).format(value);
}

/** Money at its currency scale without trailing decimal zeros: € 12,5, € 12. */
export function moneyText(value: bigint, currencyScale: number): string {
  const text = quantityText(value, currencyScale, currencyScale);
  return `€ ${text.includes(",") ? text.replace(/0+$/, "").replace(/,$/, "") : text}`;
}

/** The cost of one unit of a movement, or "" when it moves nothing. */
export function unitCostText(
  value: bigint,
  quantity: bigint,
  quantityScale: number,
  currencyScale: number,
): string {
  if (quantity === 0n) return "";
  const abs = (n: bigint): bigint => (n < 0n ? -n : n);
  return moneyText(
    divideRoundHalfEven(abs(value) * 10n ** BigInt(quantityScale), abs(quantity)),
    currencyScale,
  );
}

/** dd/mm/yyyy of a time's date fields as they are stored, with no time-zone conversion. */
export function dateOfTime(time: DateTime): string {
  const low = time.low >>> 0;
  const year = (time.high & 63) * 64 + (low >>> 26);
  return formatPackedDate(packDate(year, (low >>> 22) & 15, (low >>> 17) & 31));
}

/** What the user reads when a module's code could not be fetched (the browser's own text is English). */
export const MODULE_UNAVAILABLE_TEXT = "Impossibile caricare il modulo. Riprovare.";

/** A module fetched the first time it is needed and kept; a failed fetch is not kept, so the next use tries again. */
export function onDemandModule<T>(load: () => Promise<T>): () => Promise<T> {
  let kept: Promise<T> | undefined;
  return () => {
    kept ??= load().catch((error: unknown) => {
      kept = undefined;
      throw new Error(MODULE_UNAVAILABLE_TEXT, { cause: error });
    });
    return kept;
  };
}
