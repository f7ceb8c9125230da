import { enumType, stringRef } from "../../schema/builders";
import { scalars, unit } from "../../schema/scalars";

/** The service's OptionalString: a u8 tag, None = unit, Some = a little-endian string reference. */
export const optionalString = enumType(
  "OptionalString",
  scalars.u8,
  { None: { discriminant: 0, type: unit }, Some: { discriminant: 1, type: stringRef("little") } },
  { minimumAlignment: 8 },
);

const hex = (text: string): number[] =>
  text
    .split(/\s+/)
    .filter(Boolean)
    .map((h) => parseInt(h, 16));
const u32 = (v: number): number[] => [v & 255, (v >> 8) & 255, (v >> 16) & 255, v >>> 24];
const u64 = (v: number): number[] => [...u32(v), 0, 0, 0, 0];
const name = (text: string): number[] => [text.length - 1, ...new TextEncoder().encode(text)];
const record = (payload: number[]): number[] => [...u32(payload.length), ...payload];
const disc = (v: number): number[] => [v, ...new Array<number>(15).fill(0)];

/** The OptionalString blob written out by hand, field by field. */
export function optionalStringBlob(): Uint8Array {
  const definitions = [
    ...record([
      ...name("OptionalString"),
      0,
      1,
      2,
      0,
      0x80,
      ...name("None"),
      ...disc(0),
      0x8d,
      ...name("Some"),
      ...disc(1),
      ...hex("01 4B 00 00 00 C2 41 00"),
    ]),
    ...record([...name("RelativeStrRef"), 1, 0, 0, 2, 0, ...name("offset"), 0x87, ...name("size"), 0x86]),
  ];
  const instances = [
    ...record([0x80, ...u64(1), ...u32(1)]),
    ...record([0x86, ...u64(8), ...u32(8)]),
    ...record([0x87, ...u64(8), ...u32(8)]),
    ...record([0x8d, ...u64(0), ...u32(1)]),
    ...record([0xc2, 65, 0, ...u64(0), ...u32(1)]),
    ...record([0, ...u32(0), ...u64(24), ...u32(8), ...u64(0), ...u64(8), ...u64(8)]),
    ...record([...hex("01 4B 00 00 00 C2 41 00"), ...u64(16), ...u32(8), ...u64(0), ...u64(8)]),
  ];
  return new Uint8Array([...u32(definitions.length), ...u32(87), ...definitions, ...instances]);
}
