/** Kinds of stock operation in the order of their wire numbers (1 first). */
export const OPERATION_KIND_NAMES = Object.freeze([
  "SupplierReceipt",
  "ManualAdjustment",
  "AutomaticAdjustment",
  "Production",
  "CustomerShipment",
  "LocationTransfer",
] as const);

export type OperationKindName = (typeof OPERATION_KIND_NAMES)[number];

/** Identifies one stock operation; "Unknown" stands for a kind this client cannot name. */
export interface OperationKey {
  readonly id: bigint;
  readonly kind: { readonly variant: OperationKindName | "Unknown" };
}
