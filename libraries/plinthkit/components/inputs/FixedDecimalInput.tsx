import { createMemo, splitProps, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { bigintCodec, type FixedDecimalCodec } from "../../decimals/fixed-decimal-codec";
import { createFixedDecimalFormatter } from "../../decimals/fixed-decimal-formatter";
import { fixedDecimalInputFormatter } from "./fixed-decimal-input-formatter";
import { TextInput, type TextInputProps } from "./TextInput";

export type FixedDecimalInputProps<T = bigint> = Omit<TextInputProps<T | null>, "format" | "empty"> & {
  scale: number;
  displayScale?: number;
  /** @default the catalogue's locale */
  locale?: string;
  /** @default big integers */
  codec?: FixedDecimalCodec<T>;
  useGrouping?: boolean;
};

/** An input of fixed-point values, parsed exactly and rounded half to even. */
export function FixedDecimalInput<T = bigint>(props: FixedDecimalInputProps<T>): JSX.Element {
  const [own, rest] = splitProps(props, ["scale", "displayScale", "locale", "codec", "useGrouping"]);
  const messages = useMessages();
  const format = createMemo(() =>
    fixedDecimalInputFormatter(
      createFixedDecimalFormatter<T>(
        own.scale,
        own.locale ?? messages.locale,
        own.codec ?? (bigintCodec as unknown as FixedDecimalCodec<T>),
        { useGrouping: own.useGrouping, displayScale: own.displayScale },
      ),
    ),
  );
  return <TextInput<T | null> inputMode="decimal" {...rest} format={format()} empty={null} />;
}
