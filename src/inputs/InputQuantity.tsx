import { splitProps, type JSX } from "solid-js";
import { FixedDecimalInput, type FixedDecimalInputProps } from "@vantrel/plinthkit";
import {
  quantityCodec,
  quantityDisplayScale,
  quantityScale,
  quantityToBigInt,
  type Quantity,
} from "../numbers/quantity";

export type InputQuantityProps = Omit<
  FixedDecimalInputProps<bigint>,
  "scale" | "displayScale" | "codec" | "value" | "defaultValue"
> & {
  value?: Quantity | null;
  defaultValue?: Quantity | null;
};

const toBigInt = (quantity: Quantity | null | undefined): bigint | null =>
  quantity === null || quantity === undefined ? null : quantityToBigInt(quantity);

/** A quantity input at the session's precision, refusing values outside the 64-bit range. */
export function InputQuantity(props: InputQuantityProps): JSX.Element {
  const [own, rest] = splitProps(props, ["value", "defaultValue"]);
  const authority: Partial<FixedDecimalInputProps<bigint>> = {};
  if ("value" in props)
    Object.defineProperty(authority, "value", { get: () => toBigInt(own.value), enumerable: true });
  if ("defaultValue" in props) authority.defaultValue = toBigInt(props.defaultValue);
  return (
    <FixedDecimalInput<bigint>
      {...rest}
      {...authority}
      scale={quantityScale()}
      displayScale={quantityDisplayScale()}
      codec={quantityCodec}
    />
  );
}
