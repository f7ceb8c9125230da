import { attempt, throwCollected } from "../../utils/collect-errors";
import type {
  CollectionEditor,
  CollectionEditorHooks,
  CollectionEditorOptions,
} from "./form-collection-editor";
import { copyFormSource } from "./copyFormSource";
import type { FormRuntime } from "./form-runtime";
import { createFormPathTree, insertFormLoad, loadFormPathTree } from "./form-path-tree";
import {
  formPathKey,
  ownProperty,
  parseFormPath,
  readFormPath,
  writeFormPath,
  type FormFieldPath,
} from "./form-path";

/** "draft" keeps half-typed text that does not parse yet; "complete" insists on a final value. */
export type FormCommitMode = "draft" | "complete";
export type FormValidate = () => boolean;
export type FormCommit = (mode: FormCommitMode) => boolean;

export type Accessor<T> = () => T;

/** A field of the form, bound by an input through `register`. */
export interface FormField {
  readonly path: FormFieldPath;
  readonly register: (
    validate: FormValidate,
    read: Accessor<unknown>,
    write: (value: unknown) => void,
    commitPendingEdits?: FormCommit,
    forceDirty?: Accessor<boolean>,
  ) => () => void;
}

export interface FormDataHandlerOptions<TSource, TOutput> {
  /** A fresh output record for the source; required when the source is not made of plain objects. */
  createOutput?: (source: TSource) => TOutput;
  onBeforeLoad?: () => void;
  onAfterLoad?: () => void;
}

/** The registry between one source record and the inputs that edit its fields. */
export interface FormDataHandler<TOutput = unknown> {
  readonly dirty: Accessor<boolean>;
  readonly reset: () => void;
  readonly field: (path: FormFieldPath) => FormField;
  readonly registerValidation: (
    validate: FormValidate,
    commitPendingEdits?: FormCommit,
    dirty?: Accessor<boolean>,
  ) => () => void;
  readonly registerInputHandler: (
    path: FormFieldPath,
    ...binding: Parameters<FormField["register"]>
  ) => () => void;
  /** A grid's drafts, counted dirty and validated with this form, reset on each load. */
  readonly collectionEditor: <K, R, V>(options: CollectionEditorOptions<K, R, V>) => CollectionEditor<K, V>;
  readonly commitPendingEdits: () => boolean;
  readonly validate: () => boolean;
  readonly setFieldValue: (name: string, value: unknown) => void;
  readonly getFieldValue: (name: string) => unknown;
  readonly getValue: () => TOutput | null;
  readonly getValueSignal: () => TOutput | null;
}

interface Validation {
  readonly validate: FormValidate;
  readonly commitPendingEdits: FormCommit | undefined;
}

interface Registered {
  readonly read: Accessor<unknown>;
  readonly write: (value: unknown) => void;
}

/** Undoes steps in reverse; a failing undo is reported together with the error that caused it. */
function rollBack(cause: unknown, undo: readonly (() => void)[], message: string): never {
  const errors: unknown[] = [];
  for (const step of [...undo].reverse()) attempt(errors, step);
  if (errors.length > 0) throw new AggregateError([cause, ...errors], message, { cause });
  throw cause;
}

/** The remover of a registration: runs its undo steps once, in reverse, in one batch. */
function undoOnce(runtime: FormRuntime, undo: readonly (() => void)[], message: string): () => void {
  let done = false;
  return () => {
    if (done) return;
    done = true;
    const errors: unknown[] = [];
    runtime.untrack(() => runtime.batch(() => [...undo].reverse().forEach((step) => attempt(errors, step))));
    throwCollected(errors, message);
  };
}

/** The form's registry over a source record (null while there is none), on the given reactivity. */
export function createFormDataHandlerCore<TSource, TOutput = TSource>(
  source: Accessor<TSource | null | undefined>,
  options: FormDataHandlerOptions<TSource, TOutput>,
  runtime: FormRuntime,
  createCollection?: <K, R, V>(
    options: CollectionEditorOptions<K, R, V>,
    hooks: CollectionEditorHooks,
  ) => CollectionEditor<K, V>,
): { handler: FormDataHandler<TOutput>; dispose: () => void } {
  const { batch, untrack } = runtime;
  let loaded: TSource | null = null;
  const registry = new Map<string, Registered>();
  const tree = createFormPathTree();
  const validations = new Set<Validation>();
  const writers = new Set<(output: object) => void>();
  // Bumped as fields come and go, so that a reactive output also follows fields registered after it was read.
  const [writersChanged, setWritersChanged] = runtime.signal(0);
  const changeWriters = (change: () => void): void => {
    change();
    setWritersChanged(untrack(writersChanged) + 1);
  };
  const fields = new Map<string, FormField>();
  const watchers = new Map<string, [track: () => void, notify: () => void]>();
  const collections = new Set<CollectionEditor<unknown, unknown>>();
  const [dirtyCount, setDirtyCount] = runtime.signal(0);
  const addDirty = (change: number): void => setDirtyCount(untrack(dirtyCount) + change);

  const watcher = (key: string): [() => void, () => void] => {
    let entry = watchers.get(key);
    if (!entry) {
      const [track, notify] = runtime.signal(undefined);
      entry = [track, () => notify(undefined)];
      watchers.set(key, entry);
    }
    return entry;
  };

  /** Counts a flag in the dirty count for as long as the returned function is not called. */
  const countDirty = (flag: Accessor<boolean>): (() => void) => {
    let counted = false;
    const stop = runtime.watch(() => {
      const now = flag();
      if (now === counted) return;
      counted = now;
      addDirty(now ? 1 : -1);
    });
    return () => {
      stop();
      if (counted) addDirty(-1);
      counted = false;
    };
  };

  const load = (value: TSource | null | undefined): void =>
    untrack(() =>
      batch(() => {
        loaded = value ?? null;
        for (const editor of [...collections]) editor.reset();
        if (loaded === null) return;
        options.onBeforeLoad?.();
        loadFormPathTree(tree, loaded);
        options.onAfterLoad?.();
      }),
    );

  const buildOutput = (from: TSource | null | undefined): TOutput | null => {
    if (from === null || from === undefined) return null;
    const output = options.createOutput ? options.createOutput(from) : (copyFormSource(from) as TOutput);
    if (output !== null && typeof output === "object") for (const write of writers) write(output);
    return output;
  };

  const addValidation = (validate: FormValidate, commitPendingEdits?: FormCommit): (() => void) => {
    const validation: Validation = { validate, commitPendingEdits };
    validations.add(validation);
    return () => void validations.delete(validation);
  };

  const registerValidation: FormDataHandler["registerValidation"] = (validate, commitPendingEdits, dirty) =>
    untrack(() => {
      const undo = [addValidation(validate, commitPendingEdits)];
      try {
        if (dirty) undo.push(countDirty(dirty));
      } catch (error) {
        rollBack(error, undo, "Form validation registration cleanup failed.");
      }
      return undoOnce(runtime, undo, "Form validation registration cleanup failed.");
    });

  const registerInputHandler: FormDataHandler["registerInputHandler"] = (
    path,
    validate,
    read,
    write,
    commitPendingEdits,
    forceDirty,
  ) =>
    untrack(() => {
      const segments = parseFormPath(path);
      const key = formPathKey(segments);
      if (registry.has(key)) throw new Error("Duplicate form field: " + key);
      const undo: (() => void)[] = [];
      try {
        const [baseline, setBaseline] = runtime.signal<unknown>(undefined);
        const fieldLoad = (value: unknown): void => {
          setBaseline(value);
          write(value);
        };
        registry.set(key, { read, write });
        undo.push(() => registry.delete(key));
        undo.push(addValidation(validate, commitPendingEdits));
        const output = (target: object): void => writeFormPath(target, segments, read());
        changeWriters(() => writers.add(output));
        undo.push(() => changeWriters(() => writers.delete(output)));
        undo.push(insertFormLoad(tree, segments, fieldLoad));
        if (loaded !== null) fieldLoad(readFormPath(loaded, segments));
        const readBack = read();
        setBaseline(readBack);
        undo.push(countDirty(() => forceDirty?.() === true || read() !== baseline()));
        if (segments.length === 1) {
          watcher(key)[1]();
          undo.push(() => watcher(key)[1]());
        }
      } catch (error) {
        rollBack(error, undo, "Form registration and rollback failed.");
      }
      undo.push(() => fields.delete(key));
      return undoOnce(runtime, undo, "Form field cleanup failed.");
    });

  const runValidations = (mode: FormCommitMode, andValidate: boolean): boolean => {
    let ok = true;
    for (const validation of [...validations])
      if (
        validation.commitPendingEdits &&
        validations.has(validation) &&
        !validation.commitPendingEdits(mode)
      )
        ok = false;
    if (andValidate)
      for (const validation of [...validations])
        if (validations.has(validation) && !validation.validate()) ok = false;
    return ok;
  };

  const stopLoading = runtime.watch(() => {
    const value = source();
    load(value);
  });

  const handler: FormDataHandler<TOutput> = Object.freeze({
    dirty: () => dirtyCount() !== 0,
    reset: () => load(untrack(source)),
    field: (path: FormFieldPath) => {
      const key = formPathKey(parseFormPath(path));
      let field = fields.get(key);
      if (!field) {
        const fieldPath = path;
        field = Object.freeze({
          path: fieldPath,
          register: (...binding: Parameters<FormField["register"]>) =>
            registerInputHandler(fieldPath, ...binding),
        });
        fields.set(key, field);
      }
      return field;
    },
    registerValidation,
    registerInputHandler,
    collectionEditor: <K, R, V>(editorOptions: CollectionEditorOptions<K, R, V>) => {
      if (!createCollection) throw new Error("This form cannot hold collection editors");
      const editor: CollectionEditor<K, V> = untrack(() =>
        createCollection(editorOptions, {
          registerValidation,
          onDispose: () => void collections.delete(editor as CollectionEditor<unknown, unknown>),
        }),
      );
      collections.add(editor as CollectionEditor<unknown, unknown>);
      return editor;
    },
    commitPendingEdits: () => untrack(() => runValidations("draft", false)),
    validate: () => untrack(() => runValidations("complete", true)),
    setFieldValue: (name: string, value: unknown) => {
      const entry = registry.get(formPathKey([name]));
      if (!entry) throw new Error("Cannot edit an unregistered form field: " + name);
      batch(() => entry.write(value));
    },
    getFieldValue: (name: string) => {
      const key = formPathKey([name]);
      watcher(key)[0]();
      const entry = registry.get(key);
      if (entry) return entry.read();
      const from = source();
      if (from === null || from === undefined)
        throw new Error("Cannot read a form field before its source is available: " + name);
      const output = buildOutput(from);
      if (output === null) throw new Error("Cannot read a field of a null form output: " + name);
      return ownProperty(output, name);
    },
    getValue: () => untrack(() => buildOutput(loaded)),
    getValueSignal: () => {
      writersChanged();
      return buildOutput(source());
    },
  });
  const dispose = (): void => {
    const errors: unknown[] = [];
    attempt(errors, stopLoading);
    for (const editor of [...collections]) attempt(errors, editor.dispose);
    collections.clear();
    throwCollected(errors, "Form collection cleanup failed.");
  };
  return { handler, dispose };
}
