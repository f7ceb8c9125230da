/** Test helper: a received value turned into plain data (texts, arrays, records) for comparison. */
export function plain(value: unknown): unknown {
  if (value === null || typeof value !== "object") return value;
  if (value instanceof Uint8Array) return Array.from(value);
  const v = value as Record<string, unknown> & { snapshot?: () => { variant: string; value?: unknown } };
  if (typeof v.decodeIntoCache === "function") return (v.decodeIntoCache as () => string).call(v);
  if (typeof v.snapshot === "function") {
    const { variant, value: payload } = v.snapshot();
    return payload === undefined ? { variant } : { variant, value: plain(payload) };
  }
  if (typeof v.get === "function" && typeof v.length === "number") {
    return Array.from({ length: v.length }, (_x, i) => plain((v.get as (i: number) => unknown)(i)));
  }
  if (Array.isArray(value)) return value.map(plain);
  const proto = Object.getPrototypeOf(value) as object | null;
  const keys =
    proto === Object.prototype || proto === null
      ? Object.keys(value)
      : Object.getOwnPropertyNames(proto as object).filter((k) => k !== "constructor" && k !== "length");
  return Object.fromEntries(keys.map((k) => [k, plain(v[k])]));
}
