import { For, Show, type JSX } from "solid-js";
import { IconButton, InputCheckbox, ScrollArea } from "@vantrel/plinthkit";
import type { PermissionTreeNode } from "./permissionTree";
import styles from "./Settings.module.css";

export interface PermissionTreeViewProps {
  readonly roots: readonly PermissionTreeNode[];
  readonly readonly: boolean;
  readonly expanded: ReadonlySet<number>;
  readonly setExpanded: (id: number, expanded: boolean) => void;
  /** Checked, unchecked or indeterminate (null) for a node's bits. */
  readonly selection: (bits: readonly number[]) => boolean | null;
  readonly onToggle: (bits: readonly number[], checked: boolean) => void;
}

/** The permission tree as tri-state checkboxes; each sets or clears the bits of its whole subtree. */
export function PermissionTreeView(props: PermissionTreeViewProps): JSX.Element {
  const Item = (item: { node: PermissionTreeNode }): JSX.Element => {
    const node = (): PermissionTreeNode => item.node;
    const parent = (): boolean => node().children.length > 0;
    const open = (): boolean => props.expanded.has(node().id);
    return (
      <div role="treeitem" aria-expanded={parent() ? open() : undefined} aria-label={node().label}>
        <div class={styles.permissionRow}>
          <Show when={parent()} fallback={<span class={styles.permissionSpacer} aria-hidden="true" />}>
            <IconButton
              class={styles.permissionToggle}
              variant="link"
              color="text"
              icon={open() ? "expand_more" : "chevron_right"}
              aria-label={`${open() ? "Comprimi" : "Espandi"} ${node().label}`}
              onClick={() => props.setExpanded(node().id, !open())}
            />
          </Show>
          <InputCheckbox
            class={styles.permissionCheckbox}
            label={node().label}
            indeterminate
            checked={props.selection(node().permissionBits)}
            readOnly={props.readonly}
            // An indeterminate box checks the whole subtree, as an unchecked one does.
            onValueChange={() =>
              props.onToggle(node().permissionBits, props.selection(node().permissionBits) !== true)
            }
          />
        </div>
        <Show when={parent() && open()}>
          <div role="group" class={styles.permissionGroup}>
            <For each={node().children}>{(child) => <Item node={child} />}</For>
          </div>
        </Show>
      </div>
    );
  };
  return (
    <ScrollArea
      aria-label="Permessi"
      class={styles.permissionFrame}
      viewportClass={styles.permissionViewport}
    >
      <div role="tree" aria-label="Permessi">
        <For each={props.roots}>{(node) => <Item node={node} />}</For>
      </div>
    </ScrollArea>
  );
}
