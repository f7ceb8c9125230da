import { createRoot, createSignal, getOwner, onCleanup, Show, type Accessor, type JSX } from "solid-js";
import {
  Button,
  Card,
  DeleteConfirm,
  IconButton,
  InputText,
  PageSection,
  type TableColumn,
} from "@vantrel/plinthkit";
import type { EditorPopupState } from "./createEditorPopupState";
import { awaitOrNotify } from "./notifyFailures";
import styles from "./Settings.module.css";

/**
 * The table builds its cells in roots of their own; buttons need the page's contexts (overlays, toasts),
 * so each cell's root takes the page as its parent and is disposed with the cell.
 */
export function usePageCells(): (render: () => JSX.Element) => JSX.Element {
  const page = getOwner();
  return (render) => {
    let dispose = (): void => undefined;
    const element = createRoot((release) => {
      dispose = release;
      return render();
    }, page ?? undefined);
    onCleanup(() => dispose());
    return element;
  };
}

/** The heading of a registry page and its "new" button. */
export function RegistryToolbar(props: {
  readonly title: string;
  readonly newLabel: string;
  readonly onNew: () => void;
  readonly children?: JSX.Element;
}): JSX.Element {
  return (
    <div class={styles.toolbar}>
      <h1 class={styles.sectionTitle}>{props.title}</h1>
      <span class={styles.toolbarSpacer} />
      <Button icon="add" onClick={() => props.onNew()}>
        {props.newLabel}
      </Button>
      {props.children}
    </div>
  );
}

/** The search card of a registry: its text is an argument of the table stream and of the export. */
export function RegistrySearch(props: { readonly label: string; readonly onSearch: (text: string) => void }) {
  return (
    <PageSection>
      <Card>
        <InputText label={props.label} defaultValue="" onValueChange={(text) => props.onSearch(text)} />
      </Card>
    </PageSection>
  );
}

/** A row's delete confirmation, its other buttons and its edit button. */
export function RowActions(props: {
  readonly deleteTitle: string;
  readonly name: string;
  readonly onDelete: () => Promise<unknown>;
  readonly onEdit: () => void;
  readonly disabled?: boolean;
  readonly children?: JSX.Element;
}): JSX.Element {
  return (
    <div class={styles.rowActions}>
      <DeleteConfirm
        title={props.deleteTitle}
        content={`Eliminare “${props.name}”?`}
        confirm={() => props.onDelete()}
        disabled={props.disabled}
        trigger={(ref) => (
          <IconButton
            ref={ref}
            variant="link"
            color="danger"
            icon="delete"
            aria-label={props.deleteTitle}
            disabled={props.disabled}
          />
        )}
      />
      <Show when={props.children}>{props.children}</Show>
      <IconButton
        variant="link"
        color="primary"
        icon="edit"
        aria-label="Modifica"
        disabled={props.disabled}
        onClick={() => props.onEdit()}
      />
    </div>
  );
}

/** What a registry row's actions column does with the row. */
export interface RowActionsColumnOptions<R> {
  readonly deleteTitle: string;
  /** The name the delete confirmation asks about. */
  readonly name: (row: R) => string;
  readonly onDelete: (id: number) => Promise<unknown>;
  readonly onEdit: (id: number) => void;
  /** A row whose buttons are all disabled. */
  readonly locked?: (row: R) => boolean;
  /** Buttons between the delete and the edit buttons. */
  readonly extra?: (row: Accessor<R>) => JSX.Element;
}

/**
 * The actions column of a registry's table: delete, the extra buttons, edit. Its cells live in the page's
 * contexts (see `usePageCells`), so call it while the page is set up.
 */
export function useRowActionsColumn(): <R extends { readonly row_id: number }>(
  options: RowActionsColumnOptions<R>,
) => TableColumn<R> {
  const inPage = usePageCells();
  return (options) => ({
    title: "",
    noPadding: true,
    exportData: false,
    createCell: (cell) =>
      inPage(() => (
        <RowActions
          deleteTitle={options.deleteTitle}
          name={options.name(cell.row())}
          disabled={options.locked?.(cell.row()) ?? false}
          onDelete={() => options.onDelete(cell.row().row_id)}
          onEdit={() => options.onEdit(cell.row().row_id)}
        >
          {options.extra?.(cell.row)}
        </RowActions>
      )),
  });
}

/** The file base name of a window's export: its title in lower case, spaces to "-". */
export const exportBaseName = (title: string): string => title.toLowerCase().replaceAll(" ", "-");

/** A cleared integer input stores 0. */
export const integerOrZero = (value: number | null): number => value ?? 0;

/**
 * One saving flag for a window's popups, and the save: `send` runs once at a time; when it succeeds the
 * popup closes, when it fails its toast shows and the popup stays as it was.
 */
export function createPopupSave(): [
  saving: Accessor<boolean>,
  save: <T>(popup: EditorPopupState<T>, send: (() => Promise<unknown>) | null) => Promise<void>,
] {
  const [saving, setSaving] = createSignal(false);
  const save = async <T,>(
    popup: EditorPopupState<T>,
    send: (() => Promise<unknown>) | null,
  ): Promise<void> => {
    if (!send || saving()) return;
    setSaving(true);
    try {
      const saved = await awaitOrNotify(send());
      if (saved.success) popup.setValue(null);
    } finally {
      setSaving(false);
    }
  };
  return [saving, save];
}

/** The id of a received optional value, or null for None. */
export const optionalId = (view: { readonly variant: string; readonly value?: unknown }): number | null =>
  view.variant === "Some" && typeof view.value === "number" ? view.value : null;

/** A discount, a commission or a canvas discount users enter: a whole number from 0 to 100. */
export const isPercentage = (value: number | null): boolean =>
  value !== null && Number.isInteger(value) && value >= 0 && value <= 100;

/** Ticking appends an id that is not there; unticking removes it and keeps the others' order. */
export const toggledId = (ids: readonly number[], id: number, ticked: boolean): readonly number[] =>
  ticked ? (ids.includes(id) ? ids : [...ids, id]) : ids.filter((other) => other !== id);
