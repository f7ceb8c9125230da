import { createComputed, createSignal, on, onCleanup, untrack, type Accessor } from "solid-js";
import type { LocaleMessages } from "../../locales/locale-messages";
import type { PackedDate } from "../../dates/packed-date";
import { useFormValidator } from "../forms/Form";
import { bindFormField } from "../inputs/bind-form-field";
import type { FormField, FormValidate } from "../forms/form-data-handler-core";
import type { FormFieldPath } from "../forms/form-path";
import {
  formatDateRange,
  formatDateValue,
  parseDateRange,
  parseDateValue,
  type DateRange,
} from "./date-text";

type DateValue = PackedDate | null;
type FieldRef = FormField | FormFieldPath;

/** One end of the field's value: controlled by a prop, bound to a form field, or kept here. */
export interface DateAuthority {
  readonly controlled: boolean;
  readonly value: Accessor<DateValue | undefined>;
  readonly initial: DateValue | undefined;
  readonly field: Accessor<FieldRef | undefined> | undefined;
}

export interface DateFieldOptions {
  readonly range: boolean;
  readonly messages: Accessor<LocaleMessages>;
  /** The single value, or the start of a range. */
  readonly first: DateAuthority;
  /** The end of a range. */
  readonly second: DateAuthority;
  readonly blocked: Accessor<boolean>;
  readonly required: Accessor<boolean>;
  readonly validateSingle?: (value: DateValue) => boolean;
  readonly validateStart?: (start: DateValue, end: DateValue) => boolean;
  readonly validateEnd?: (start: DateValue, end: DateValue) => boolean;
  readonly onSingleChange?: (value: DateValue) => void;
  readonly onRangeChange?: (start: DateValue, end: DateValue) => void;
  /** Told each validation's result, and in range mode those of the start and the end. */
  readonly onValidated?: (ok: boolean, startOk: boolean, endOk: boolean) => void;
  /** Asked to close the calendar after a commit, a discard or a change of authority. */
  readonly closePopup: () => void;
}

export interface DateFieldState {
  readonly first: Accessor<DateValue>;
  readonly second: Accessor<DateValue>;
  readonly draft: Accessor<string | null>;
  readonly invalid: Accessor<boolean>;
  /** The field's text: the draft, else the value's. */
  readonly text: Accessor<string>;
  setDraft(text: string): void;
  discard(): void;
  commit(): boolean;
  /** Commits a value chosen in the calendar. */
  choose(first: DateValue, second: DateValue): void;
  validate(): boolean;
  composing(active: boolean): void;
}

/** The value, draft and validation of a date field, with its form bindings. */
export function createDateFieldState(options: DateFieldOptions): DateFieldState {
  const [ownFirst, setOwnFirst] = createSignal<DateValue>(options.first.initial ?? null);
  const [ownSecond, setOwnSecond] = createSignal<DateValue>(options.second.initial ?? null);
  const [draft, setDraftSignal] = createSignal<string | null>(null);
  const [invalid, setInvalid] = createSignal(false);
  let authorityRevision = 0;
  let draftRevision = 0;
  let composing = false;
  const read = (authority: DateAuthority, own: Accessor<DateValue>): Accessor<DateValue> =>
    authority.controlled ? () => authority.value() ?? null : own;
  const first = read(options.first, ownFirst);
  const second = read(options.second, ownSecond);

  const text = (): string => {
    const pending = draft();
    if (pending !== null) return pending;
    const messages = options.messages();
    return options.range ? formatDateRange(messages, first(), second()) : formatDateValue(messages, first());
  };

  const discard = (): void => {
    draftRevision++;
    setDraftSignal(null);
    setInvalid(false);
    options.closePopup();
  };

  createComputed(on([first, second, options.blocked], () => untrack(discard), { defer: true }));
  createComputed(
    on(
      () => [options.first.value(), options.second.value()],
      () => authorityRevision++,
      { defer: true },
    ),
  );

  const store = (nextFirst: DateValue, nextSecond: DateValue): void => {
    if (!options.first.controlled) setOwnFirst(nextFirst);
    if (options.range && !options.second.controlled) setOwnSecond(nextSecond);
    if (options.range) options.onRangeChange?.(nextFirst, nextSecond);
    else options.onSingleChange?.(nextFirst);
  };

  const finish = (nextFirst: DateValue, nextSecond: DateValue): void => {
    options.closePopup();
    draftRevision++;
    setDraftSignal(null);
    setInvalid(false);
    store(nextFirst, nextSecond);
  };

  const commit = (): boolean =>
    untrack(() => {
      if (options.blocked()) return true;
      if (composing) return false;
      const pending = draft();
      if (pending === null) {
        options.closePopup();
        return true;
      }
      const authority = authorityRevision;
      const revision = draftRevision;
      let parsed: DateRange;
      try {
        const messages = options.messages();
        parsed = options.range
          ? parseDateRange(messages, pending)
          : [parseDateValue(messages, pending), null];
      } catch (error) {
        if (!(error instanceof SyntaxError || error instanceof RangeError)) throw error;
        setInvalid(true);
        return false;
      }
      if (authority !== authorityRevision || revision !== draftRevision) return false;
      finish(parsed[0], parsed[1]);
      return true;
    });

  const validate = (): boolean =>
    untrack(() => {
      if (options.blocked()) return true;
      const ready = !composing && draft() === null;
      const start = first();
      const end = second();
      const filled = (value: DateValue): boolean => !options.required() || value !== null;
      let ok: boolean;
      if (options.range) {
        const startOk = ready && (options.validateStart ? options.validateStart(start, end) : filled(start));
        const endOk = ready && (options.validateEnd ? options.validateEnd(start, end) : filled(end));
        ok = startOk && endOk;
        options.onValidated?.(ok, startOk, endOk);
      } else {
        ok = ready && (options.validateSingle ? options.validateSingle(start) : filled(start));
        options.onValidated?.(ok, ok, ok);
      }
      setInvalid(!ok);
      return ok;
    });

  const bindField = (
    authority: DateAuthority,
    value: Accessor<DateValue>,
    setOwn: (value: DateValue) => void,
    check: FormValidate,
  ): void => {
    const fieldOf = authority.field;
    if (!fieldOf) return;
    bindFormField(fieldOf, (field) => {
      authorityRevision++;
      const unregister = field.register(
        check,
        value,
        (written) => {
          authorityRevision++;
          discard();
          setOwn(typeof written === "number" ? written : null);
        },
        () => commit(),
        () => draft() !== null,
      );
      return () => {
        authorityRevision++;
        unregister();
      };
    });
  };
  bindField(options.first, first, setOwnFirst, validate);
  if (options.range) bindField(options.second, second, setOwnSecond, () => true);
  if (options.first.controlled || (options.range && options.second.controlled))
    useFormValidator(
      validate,
      () => !options.blocked(),
      commit,
      () => draft() !== null,
    );

  onCleanup(() => {
    authorityRevision++;
    draftRevision++;
  });

  return Object.freeze({
    first,
    second,
    draft,
    invalid,
    text,
    setDraft: (next: string) => {
      draftRevision++;
      setDraftSignal(next);
      setInvalid(false);
    },
    discard,
    commit,
    choose: (nextFirst: DateValue, nextSecond: DateValue) => {
      if (!untrack(options.blocked)) finish(nextFirst, nextSecond);
    },
    validate,
    composing: (active: boolean) => {
      composing = active;
    },
  });
}
