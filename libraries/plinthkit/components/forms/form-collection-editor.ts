import {
  batch,
  createComputed,
  createRoot,
  createSignal,
  getOwner,
  onCleanup,
  untrack,
  type Accessor,
} from "solid-js";
import type { InputFormatter } from "../inputs/input-editor";
import type { FormCommit, FormCommitMode, FormValidate } from "./form-data-handler-core";
import { attempt, throwCollected } from "../../utils/collect-errors";

export interface CollectionEditorOptions<K, R, V> {
  row(key: K): R | undefined;
  value(row: R): V;
  setValue(row: R, value: V): void;
  format(row: R): InputFormatter<V>;
  validate(row: R, value: V): boolean;
  editable(row: R): boolean;
  locked?(row: R): boolean;
}

/** What the owning form gives a collection editor. */
export interface CollectionEditorHooks {
  registerValidation(
    validate: FormValidate,
    commitPendingEdits: FormCommit,
    dirty: Accessor<boolean>,
  ): () => void;
  /** Told once the editor is gone. */
  onDispose?(): void;
}

export interface CellDraft {
  /** The row's value when the draft began. */
  readonly baseline: unknown;
  readonly text: string;
  readonly composing: boolean;
  readonly invalid: boolean;
}

export type CellState<V> =
  | { readonly kind: "retired" }
  | {
      readonly kind: "ready";
      readonly value: V;
      readonly format: InputFormatter<V>;
      readonly editable: boolean;
      readonly draft: CellDraft | undefined;
    };

export interface CellEditor<V> {
  state(): CellState<V>;
  updateDraft(text: string, composing: boolean): void;
  commit(...value: [] | [V]): boolean;
  prepareCommit(...value: [] | [V]): (() => boolean) | undefined;
  discard(): void;
}

export interface CollectionEditor<K, V> {
  readonly dirty: Accessor<boolean>;
  reset(): void;
  dispose(): void;
  editorFor(key: K): CellEditor<V>;
}

const isParseError = (error: unknown): boolean => error instanceof SyntaxError || error instanceof RangeError;

/** Per-row text drafts of an editable grid, committed into the rows and checked by the form. */
export function createCollectionEditor<K, R, V>(
  options: CollectionEditorOptions<K, R, V>,
  hooks: CollectionEditorHooks,
): CollectionEditor<K, V> {
  const drafts = new Map<K, CellDraft>();
  let epoch = 0;
  let disposed = false;
  let unregister: (() => void) | undefined;

  const built = createRoot((disposeRoot) => {
    const [revision, setRevision] = createSignal(0);
    const [dirty, setDirty] = createSignal(false);
    return { disposeRoot, revision, setRevision, dirty, setDirty };
  });
  const { revision, dirty } = built;

  /** The row of a key when it may be edited and, for a draft, has not changed underneath it. */
  const check = (key: K, draft?: CellDraft): R | undefined => {
    if (disposed || (draft !== undefined && drafts.get(key) !== draft)) return undefined;
    const row = options.row(key);
    const usable =
      row !== undefined &&
      options.editable(row) &&
      (draft === undefined || Object.is(options.value(row), draft.baseline));
    if (!usable) {
      if (draft !== undefined) drafts.delete(key);
      return undefined;
    }
    return row;
  };
  const recheck = (): void => {
    for (const [key, draft] of [...drafts]) check(key, draft);
  };
  const changed = (): void =>
    untrack(() => {
      recheck();
      batch(() => {
        built.setRevision(revision() + 1);
        built.setDirty(drafts.size > 0);
      });
    });
  // Rows that vanish, turn read-only or change underneath drop their drafts.
  const disposeWatch = createRoot((disposeRoot) => {
    createComputed(() => {
      revision();
      const before = drafts.size;
      for (const [key, draft] of [...drafts]) check(key, draft);
      if (drafts.size !== before) changed();
    });
    return disposeRoot;
  });
  const setDraft = (key: K, draft: CellDraft | undefined): void => {
    if (draft) drafts.set(key, draft);
    else drafts.delete(key);
    changed();
  };
  const editableRow = (key: K): R | undefined => {
    const row = untrack(() => options.row(key));
    if (row === undefined || !options.editable(row) || options.locked?.(row) === true) return undefined;
    return row;
  };

  const prepare = (key: K, explicit: [] | [V], mode: FormCommitMode): (() => boolean) | undefined =>
    untrack(() => {
      const row = editableRow(key);
      if (row === undefined || disposed) return undefined;
      const draft = drafts.get(key);
      const current = options.value(row);
      let next: V;
      if (explicit.length === 1) next = explicit[0];
      else if (draft?.composing) return undefined;
      else if (!draft) next = current;
      else {
        try {
          next = options.format(row).parse(draft.text, current);
        } catch (error) {
          if (!isParseError(error)) throw error;
          setDraft(key, { ...draft, invalid: true });
          return undefined;
        }
      }
      const plainRecommit = explicit.length === 0 && !draft;
      if (mode !== "draft" && !plainRecommit && !options.validate(row, next)) {
        if (draft) setDraft(key, { ...draft, invalid: true });
        return undefined;
      }
      const startEpoch = epoch;
      const expected = drafts.get(key);
      let used = false;
      return () =>
        untrack(() => {
          if (used) return false;
          used = true;
          const unchanged =
            !disposed &&
            epoch === startEpoch &&
            drafts.get(key) === expected &&
            options.row(key) === row &&
            Object.is(options.value(row), current);
          if (!unchanged) return false;
          batch(() => {
            if (!Object.is(next, current)) options.setValue(row, next);
            if (drafts.has(key)) setDraft(key, undefined);
          });
          return true;
        });
    });

  const editorFor = (key: K): CellEditor<V> =>
    Object.freeze({
      state: (): CellState<V> => {
        revision();
        const row = disposed ? undefined : options.row(key);
        if (row === undefined) return { kind: "retired" };
        return {
          kind: "ready",
          value: options.value(row),
          format: options.format(row),
          editable: options.editable(row) && options.locked?.(row) !== true,
          draft: drafts.get(key),
        };
      },
      updateDraft: (text: string, composing: boolean) =>
        untrack(() => {
          const row = editableRow(key);
          if (row === undefined || disposed) return;
          const current = options.value(row);
          const formatter = options.format(row);
          const shown = formatter.edit ? formatter.edit(current) : formatter.format(current);
          if (!composing && text === shown) {
            if (drafts.has(key)) setDraft(key, undefined);
            return;
          }
          const existing = drafts.get(key);
          const baseline = existing && check(key, existing) !== undefined ? existing.baseline : current;
          setDraft(key, { baseline, text, composing, invalid: false });
        }),
      commit: (...value: [] | [V]) => prepare(key, value, "complete")?.() ?? false,
      prepareCommit: (...value: [] | [V]) => prepare(key, value, "complete"),
      discard: () => {
        if (drafts.has(key)) setDraft(key, undefined);
      },
    });

  const validate = (): boolean => {
    changed();
    return drafts.size === 0;
  };
  const commitPendingEdits = (mode: FormCommitMode): boolean => {
    for (const key of [...drafts.keys()]) prepare(key, [], mode)?.();
    return drafts.size === 0;
  };

  const dispose = (): void => {
    if (disposed) return;
    disposed = true;
    epoch++;
    const errors: unknown[] = [];
    if (unregister) attempt(errors, unregister);
    attempt(errors, () => {
      drafts.clear();
      built.setDirty(false);
    });
    attempt(errors, disposeWatch);
    attempt(errors, built.disposeRoot);
    if (hooks.onDispose) attempt(errors, hooks.onDispose);
    throwCollected(errors, "Collection editor cleanup failed.");
  };

  try {
    unregister = hooks.registerValidation(validate, commitPendingEdits, dirty);
  } catch (error) {
    const undoErrors: unknown[] = [];
    attempt(undoErrors, disposeWatch);
    attempt(undoErrors, built.disposeRoot);
    if (undoErrors.length > 0)
      throw new AggregateError([error, ...undoErrors], "Collection editor setup failed.", { cause: error });
    throw error;
  }
  if (getOwner()) onCleanup(dispose);

  return Object.freeze({
    dirty,
    reset: () => {
      epoch++;
      if (drafts.size === 0) return;
      drafts.clear();
      changed();
    },
    dispose,
    editorFor,
  });
}
