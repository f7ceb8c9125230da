import type { LocaleMessages } from "../../locales/locale-messages";
import type { PackedDate } from "../../dates/packed-date";
import type { FormField } from "../forms/form-data-handler-core";
import type { FormFieldPath } from "../forms/form-path";
import { assertSingleInputAuthority } from "../inputs/input-authority";
import type { DateAuthority, DateFieldOptions } from "./date-field-state";

type DateValue = PackedDate | null;
type FieldRef = FormField | FormFieldPath;

/** The value props of a date field or calendar, in single or range mode. */
export interface DateValueProps {
  value?: DateValue;
  defaultValue?: DateValue;
  field?: FieldRef;
  selectionModeRange?: boolean;
  startDate?: DateValue;
  defaultStartDate?: DateValue;
  fieldStart?: FieldRef;
  endDate?: DateValue;
  defaultEndDate?: DateValue;
  fieldEnd?: FieldRef;
  /** The value, or in range mode the start and the end. */
  onValueChange?: (first: DateValue, end?: DateValue) => void;
  validationFunction?: (value: DateValue) => boolean;
  validationFunctionStart?: (start: DateValue, end: DateValue) => boolean;
  validationFunctionEnd?: (start: DateValue, end: DateValue) => boolean;
  required?: boolean;
  disabled?: boolean;
  readonly?: boolean;
}

function authority(
  props: DateValueProps,
  valueKey: "value" | "startDate" | "endDate",
  defaultKey: "defaultValue" | "defaultStartDate" | "defaultEndDate",
  fieldKey: "field" | "fieldStart" | "fieldEnd",
): DateAuthority {
  assertSingleInputAuthority(props, valueKey, defaultKey, fieldKey);
  return {
    controlled: valueKey in props,
    value: () => props[valueKey],
    initial: props[defaultKey],
    field: fieldKey in props ? () => props[fieldKey] : undefined,
  };
}

/** The state options of the props; only the authorities of the chosen mode are read. */
export function dateFieldOptions(
  props: DateValueProps,
  messages: () => LocaleMessages,
  closePopup: () => void,
): DateFieldOptions {
  const range = props.selectionModeRange === true;
  const empty: DateAuthority = { controlled: false, value: () => undefined, initial: null, field: undefined };
  return {
    range,
    messages,
    first: range
      ? authority(props, "startDate", "defaultStartDate", "fieldStart")
      : authority(props, "value", "defaultValue", "field"),
    second: range ? authority(props, "endDate", "defaultEndDate", "fieldEnd") : empty,
    blocked: () => props.disabled === true || props.readonly === true,
    required: () => props.required === true,
    get validateSingle() {
      return props.validationFunction;
    },
    get validateStart() {
      return props.validationFunctionStart;
    },
    get validateEnd() {
      return props.validationFunctionEnd;
    },
    onSingleChange: (value) => props.onValueChange?.(value),
    onRangeChange: (start, end) => props.onValueChange?.(start, end),
    closePopup,
  };
}
