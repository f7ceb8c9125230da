import { batch, createSignal, For, onMount, Show, type JSX } from "solid-js";
import { createStore, produce, reconcile } from "solid-js/store";
import { Button, IconButton, InputCheckbox, InputText } from "@vantrel/plinthkit";
import { useDeclarativeMessages } from "./language";
import { asRecord, isObject, type JsonRecord } from "./model";
import type { Selection } from "./selection";
import styles from "./DeclarativeUi.module.css";

/** One item of a tree answer. */
export interface TreeItem {
  readonly id: string;
  readonly label: string;
  readonly hasChildren: boolean;
  readonly inspectable: boolean;
  readonly raw: JsonRecord;
}

interface TreeBranch {
  items: TreeItem[];
  cursor: string;
  loaded: boolean;
  open: boolean;
}

/** The items and cursor of a tree answer; malformed items are left out. */
export function readTreeAnswer(answer: unknown): { items: TreeItem[]; cursor: string } {
  const record = asRecord(answer);
  const list = Array.isArray(record.items) ? (record.items as unknown[]) : [];
  const items: TreeItem[] = [];
  for (const entry of list) {
    if (!isObject(entry) || (typeof entry.id !== "string" && typeof entry.id !== "number")) continue;
    items.push({
      id: String(entry.id),
      label: typeof entry.label === "string" ? entry.label : String(entry.id),
      hasChildren: entry.hasChildren === true,
      inspectable: entry.inspectable === true,
      raw: entry,
    });
  }
  return { items, cursor: typeof record.cursor === "string" ? record.cursor : "" };
}

export interface ConsoleTreeProps {
  readonly node: Readonly<JsonRecord>;
  /** Runs an operation for the tree; nothing when it was refused, dropped or failed. */
  readonly run: (operation: string, input: unknown) => Promise<unknown>;
  readonly canRun: (operation: string) => boolean;
  readonly busy: boolean;
  readonly selection: Selection;
  readonly selectionDisabled: boolean;
  /** An inspection answered: the view takes it as its data. */
  readonly onInspected: (result: unknown) => void;
  /** Removes an item from the view's selection. */
  readonly onUnselect: (item: unknown) => void;
}

const text = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);

/** A browsable tree of a console: an address to open, lazy children, cursors, inspection and checks. */
export function ConsoleTree(props: ConsoleTreeProps): JSX.Element {
  const messages = useDeclarativeMessages();
  const operation = (): string => text(props.node.operation);
  const inspectOperation = (): string => text(props.node.inspectOperation);
  const nodeInput = (): string => text(props.node.nodeInput, "id");
  const cursorInput = (): string => text(props.node.cursorInput, "cursor");
  const [address, setAddress] = createSignal(text(props.node.initialAddress));
  // Keyed apart from the ids, which are the console's: an id like "__proto__" or "constructor" would
  // otherwise name a member every object has.
  const [branches, setBranches] = createStore<Record<string, TreeBranch>>({});
  const branchKey = (id: string): string => `#${id}`;
  const [root, setRoot] = createStore<TreeBranch>({ items: [], cursor: "", loaded: false, open: true });
  const [inspected, setInspected] = createSignal<string | null>(null);
  const browseAllowed = (): boolean => operation() !== "" && props.canRun(operation());
  const inspectAllowed = (): boolean => inspectOperation() !== "" && props.canRun(inspectOperation());

  const browse = async (input: JsonRecord): Promise<{ items: TreeItem[]; cursor: string } | null> => {
    if (!browseAllowed()) return null;
    const answer = await props.run(operation(), input);
    return answer === undefined || answer === null ? null : readTreeAnswer(answer);
  };
  const loadRoot = async (): Promise<void> => {
    const answer = await browse({ [nodeInput()]: address() });
    if (!answer) return;
    // The folders read under the old root are another address's: they are read again when opened.
    batch(() => {
      setBranches(reconcile({}));
      setRoot({ items: answer.items, cursor: answer.cursor, loaded: true, open: true });
    });
  };
  const more = async (branch: string | null): Promise<void> => {
    const cursor = branch === null ? root.cursor : (branches[branchKey(branch)]?.cursor ?? "");
    if (cursor === "") return;
    const answer = await browse({ [cursorInput()]: cursor });
    if (!answer) return;
    if (branch === null)
      setRoot(
        produce((state) => {
          state.items.push(...answer.items);
          state.cursor = answer.cursor;
        }),
      );
    else
      setBranches(
        branchKey(branch),
        produce((state) => {
          state.items.push(...answer.items);
          state.cursor = answer.cursor;
        }),
      );
  };
  const toggle = async (item: TreeItem): Promise<void> => {
    const key = branchKey(item.id);
    const branch = branches[key];
    if (branch?.loaded) {
      setBranches(key, "open", !branch.open);
      return;
    }
    const answer = await browse({ [nodeInput()]: item.id });
    if (answer) setBranches(key, { items: answer.items, cursor: answer.cursor, loaded: true, open: true });
  };
  const inspect = async (item: TreeItem): Promise<void> => {
    if (!inspectAllowed()) return;
    const answer = await props.run(inspectOperation(), { [nodeInput()]: item.id });
    if (answer === undefined || answer === null) return;
    setInspected(item.id);
    props.onInspected(answer);
  };
  onMount(() => void loadRoot());

  const selectedItem = (item: TreeItem): boolean =>
    props.selection.multiple ? props.selection.has(item.raw) : inspected() === item.id;

  const renderItems = (items: () => TreeItem[], depth: number): JSX.Element => (
    <ul
      class={styles.treeList}
      role={depth === 0 ? "tree" : "group"}
      aria-label={depth === 0 ? text(props.node.title) || undefined : undefined}
    >
      <For each={items()}>
        {(item) => {
          const branch = (): TreeBranch | undefined => branches[branchKey(item.id)];
          const open = (): boolean => branch()?.open === true;
          return (
            <li
              role="treeitem"
              aria-expanded={item.hasChildren ? open() : undefined}
              aria-selected={selectedItem(item)}
              title={item.id}
              class={styles.treeItem}
            >
              <div class={styles.treeRow}>
                <Show when={item.hasChildren} fallback={<span class={styles.treeSpacer} />}>
                  <IconButton
                    icon={open() ? "expand_more" : "chevron_right"}
                    variant="link"
                    color="text"
                    size="compact"
                    aria-label={`${open() ? text(props.node.collapseTitle, "-") : text(props.node.expandTitle, "+")} ${item.label}`}
                    disabled={props.busy || !browseAllowed()}
                    onClick={() => void toggle(item)}
                  />
                </Show>
                <Show when={props.selection.multiple && item.inspectable}>
                  <InputCheckbox
                    label={`${messages().select} ${item.label}`}
                    labelHidden
                    checked={props.selection.has(item.raw)}
                    readOnly={
                      props.busy ||
                      props.selectionDisabled ||
                      !inspectAllowed() ||
                      !props.selection.canAdd(item.raw)
                    }
                    onValueChange={(checked) => {
                      if (checked) void inspect(item);
                      else props.onUnselect(item.raw);
                    }}
                  />
                </Show>
                {/* A listener of its own: event delegation would need a document when the module loads. */}
                <button
                  type="button"
                  class={styles.treeLabel}
                  disabled={
                    props.busy || !(item.inspectable ? inspectAllowed() : item.hasChildren && browseAllowed())
                  }
                  on:click={() =>
                    void (item.inspectable ? inspect(item) : item.hasChildren ? toggle(item) : undefined)
                  }
                >
                  {item.label}
                </button>
              </div>
              <Show when={item.hasChildren && open()}>
                {renderItems(() => branch()?.items ?? [], depth + 1)}
                <Show when={(branch()?.cursor ?? "") !== ""}>
                  <div class={styles.treeMore}>
                    <Button
                      variant="link"
                      size="compact"
                      disabled={props.busy || !browseAllowed()}
                      onClick={() => void more(item.id)}
                    >
                      {text(props.node.moreTitle, "…")}
                    </Button>
                  </div>
                </Show>
              </Show>
            </li>
          );
        }}
      </For>
    </ul>
  );

  return (
    <div class={styles.tree}>
      <div class={styles.treeAddress}>
        <InputText
          label={text(props.node.addressTitle) || undefined}
          aria-label={text(props.node.addressTitle) || undefined}
          value={address()}
          onValueChange={setAddress}
          onEnter={() => void loadRoot()}
        />
        <Button
          type="button"
          icon="search"
          variant="outlined"
          disabled={props.busy || !browseAllowed()}
          onClick={() => void loadRoot()}
        >
          {text(props.node.openTitle) || undefined}
        </Button>
      </div>
      <div class={styles.treeArea}>
        {renderItems(() => root.items, 0)}
        <Show when={root.cursor !== ""}>
          <div class={styles.treeMore}>
            <Button
              variant="link"
              size="compact"
              disabled={props.busy || !browseAllowed()}
              onClick={() => void more(null)}
            >
              {text(props.node.moreTitle, "…")}
            </Button>
          </div>
        </Show>
      </div>
    </div>
  );
}
