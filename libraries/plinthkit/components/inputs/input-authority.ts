/** Throws unless the props name at most one source of the input's value. */
export function assertSingleInputAuthority(
  props: object,
  valueKey = "value",
  defaultKey = "defaultValue",
  fieldKey = "field",
): void {
  // Presence counts: a prop passed as undefined still claims the authority.
  const hasValue = valueKey in props;
  const hasDefault = defaultKey in props;
  const hasField = fieldKey in props;
  const hasEditor = (props as { editor?: unknown }).editor !== undefined;
  if (
    (hasValue && hasDefault) ||
    (hasField && (hasValue || hasDefault)) ||
    (hasEditor && (hasValue || hasDefault || hasField))
  )
    throw new TypeError("Use exactly one input value authority: field, controlled value, or initial value");
}
