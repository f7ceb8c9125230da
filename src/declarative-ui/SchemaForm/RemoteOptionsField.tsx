import { createMemo, createSignal, onCleanup, onMount, Show, type JSX } from "solid-js";
import { IconButton, InputSelect, InputText } from "@vantrel/plinthkit";
import {
  collectionPathOf,
  descriptorId,
  invokeOnce,
  loadOptions,
  optionsCacheKey,
  readOptions,
  valuesAtPattern,
  type OptionsSource,
  type RemoteOption,
} from "../consoleAccess";
import { useDeclarativeMessages } from "../language";
import { asRecord, cloneValue, jsonEquals, writeJson, type JsonRecord } from "../model";
import type { FieldProps } from "./types";
import { ErrorAlert } from "../ErrorAlert";
import { errorText } from "../../tavix/rpcErrors";
import styles from "./SchemaForm.module.css";

/** A select whose options a console gives, with a button that asks it again. */
export function RemoteOptionsField(props: FieldProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const source = (): OptionsSource => asRecord(props.uiRecord.optionsSource);
  const [options, setOptions] = createSignal<RemoteOption[]>([]);
  const [loading, setLoading] = createSignal(false);
  const [error, setError] = createSignal<string | null>(null);
  let mounted = true;
  onCleanup(() => (mounted = false));
  const current = (): string | number | null =>
    typeof props.value === "string" || typeof props.value === "number" ? props.value : null;
  const optionOf = (value: unknown): RemoteOption | undefined =>
    options().find((option) => option.value === value);

  const load = (reload: boolean): void => {
    if (props.readonly === true || loading()) return;
    const access = props.consoleAccess;
    const wanted = source();
    const descriptor = access?.descriptors.find((candidate) => descriptorId(candidate) === wanted.console);
    const operation = typeof wanted.operation === "string" ? wanted.operation : "";
    if (!access || !descriptor || operation === "" || access.canInvoke(descriptor, operation) === false) {
      setError(messages().discoveryUnavailable);
      return;
    }
    const configuration = cloneValue(
      wanted.configuration !== undefined ? wanted.configuration : props.configuration,
    );
    const path = Array.isArray(wanted.path) ? wanted.path.map(String) : collectionPathOf(descriptor);
    const input = wanted.input !== undefined ? wanted.input : {};
    const key = optionsCacheKey(descriptorId(descriptor), path, configuration, operation, input);
    const invalidOptions = messages().invalidOptions;
    setLoading(true);
    setError(null);
    loadOptions(access, key, reload, async () =>
      readOptions(
        await invokeOnce(access, descriptor, path, configuration, operation, input),
        wanted,
        invalidOptions,
      ),
    ).then(
      (loaded) => {
        if (!mounted) return;
        setLoading(false);
        setOptions(loaded);
        const chosen = loaded.find((option) => option.value === current());
        if (chosen && Object.keys(chosen.defaults).length > 0)
          props.onChange(props.value, { values: chosen.defaults });
      },
      (failure: unknown) => {
        if (!mounted) return;
        setLoading(false);
        setError(errorText(failure));
      },
    );
  };
  onMount(() => load(false));

  const excluded = createMemo(() => {
    const paths = Array.isArray(source().excludeValuesFrom) ? (source().excludeValuesFrom as unknown[]) : [];
    return paths.flatMap((path) => valuesAtPattern(props.configuration, path));
  });
  const items = createMemo((): (readonly [string | number, string, boolean])[] => {
    const value = current();
    const shown = options().map(
      (option) =>
        [
          option.value,
          option.label,
          option.disabled ||
            (option.value !== value && excluded().some((item) => jsonEquals(item, option.value))),
        ] as const,
    );
    if (value !== null && !optionOf(value)) return [[value, String(value), true] as const, ...shown];
    return shown;
  });
  const label = (): string => props.label || messages().options;
  const readonlyText = (): string =>
    props.value === null || props.value === undefined
      ? ""
      : typeof props.value === "string"
        ? props.value
        : (writeJson(props.value) ?? "");
  return (
    <Show
      when={props.readonly !== true}
      fallback={<InputText label={props.label} aria-label={props.label} value={readonlyText()} readonly />}
    >
      <div class={styles.remote}>
        <div class={styles.remoteRow}>
          <InputSelect<string | number>
            label={props.label}
            aria-label={props.label}
            tableMode={props.tableMode}
            items={items()}
            itemMode="pair"
            value={current()}
            required={props.required === true}
            readonly={loading()}
            onValueChange={(value) => {
              const before = optionOf(current());
              const chosen = value === null ? undefined : optionOf(value);
              if (value === null) props.onChange(undefined);
              else if (chosen)
                props.onChange(value, {
                  values: chosen.defaults,
                  previous: before?.defaults ?? ({} as JsonRecord),
                });
              else props.onChange(value);
            }}
          />
          <IconButton
            icon="search"
            variant="outlined"
            color="text"
            loading={loading()}
            aria-label={`${messages().discover} ${label()}`}
            title={`${messages().discover} ${label()}`}
            onClick={() => load(true)}
          />
        </div>
        <ErrorAlert text={error()} />
      </div>
    </Show>
  );
}
