import { createSignal, For, onCleanup, Show, type JSX } from "solid-js";
import { IconButton } from "../general/Button";
import { useMessages } from "../../locales/LocaleProvider";
import { createAction } from "../../utils/action";
import styles from "./TableSummary.module.css";
import { TableSummary, type TableSummaryProps } from "./TableSummary";

/** One export per format, each run to its end under the given signal. */
export interface ExportCallbacks {
  readonly xlsx: (signal: AbortSignal) => Promise<void>;
  readonly pdf: (signal: AbortSignal) => Promise<void>;
}

export interface TableExportBarProps extends Omit<TableSummaryProps, "actions"> {
  exportCallbacks?: ExportCallbacks;
  /** Replaces the menu entries. */
  actions?: JSX.Element;
}

/** The summary with the export menu. */
export function TableExportBar(props: TableExportBarProps): JSX.Element {
  return (
    <TableSummary
      count={props.count}
      totals={props.totals}
      formatTotal={props.formatTotal}
      deferUpdates={props.deferUpdates}
      actions={
        props.actions ??
        (props.exportCallbacks ? <ExportMenu callbacks={props.exportCallbacks} /> : undefined)
      }
    />
  );
}

function ExportMenu(props: { callbacks: ExportCallbacks }): JSX.Element {
  const messages = useMessages();
  const [open, setOpen] = createSignal(false);
  let anchor: HTMLDivElement | undefined;
  let trigger: HTMLElement | undefined;
  // Each entry is its own action: a second click while one export runs joins it.
  const entries = [
    {
      label: messages.tableExport.xlsx,
      icon: "table_view",
      action: createAction({ run: (signal) => props.callbacks.xlsx(signal) }),
    },
    {
      label: messages.tableExport.pdf,
      icon: "picture_as_pdf",
      action: createAction({ run: (signal) => props.callbacks.pdf(signal) }),
    },
  ];
  const close = (focusTrigger: boolean): void => {
    setOpen(false);
    if (focusTrigger) trigger?.focus();
  };
  const onDocumentDown = (event: PointerEvent): void => {
    if (open() && event.target instanceof Node && !anchor?.contains(event.target)) close(false);
  };
  document.addEventListener("pointerdown", onDocumentDown, true);
  onCleanup(() => document.removeEventListener("pointerdown", onDocumentDown, true));
  return (
    <div
      ref={(element) => (anchor = element)}
      class={styles.menuAnchor}
      on:keydown={(event) => {
        if (event.key === "Escape" && open()) {
          event.stopPropagation();
          close(true);
        }
      }}
    >
      <IconButton
        ref={(element: HTMLButtonElement) => (trigger = element)}
        icon="ios_share"
        size="small"
        variant="link"
        color="text"
        aria-label={messages.tableExport.export}
        title={messages.tableExport.export}
        aria-haspopup="menu"
        aria-expanded={open()}
        onClick={() => setOpen(!open())}
      />
      <Show when={open()}>
        <div role="menu" class={styles.menu} aria-label={messages.tableExport.export}>
          <For each={entries}>
            {(entry) => (
              <button
                type="button"
                role="menuitem"
                class={styles.menuItem}
                disabled={entry.action.pending()}
                on:click={() => {
                  close(true);
                  entry.action.invoke().catch((error: unknown) => {
                    // Failures nobody presented must not vanish.
                    if (typeof globalThis.reportError === "function") globalThis.reportError(error);
                    else throw error;
                  });
                }}
              >
                <span class="material-symbols-outlined" aria-hidden="true">
                  {entry.icon}
                </span>
                {entry.label}
              </button>
            )}
          </For>
        </div>
      </Show>
    </div>
  );
}
