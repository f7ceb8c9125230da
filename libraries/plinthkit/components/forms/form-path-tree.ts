import { ownProperty, type FormPathSegment } from "./form-path";

export type FormLoad = (value: unknown) => void;

/** One node of the tree of registered paths; fields ending here load from the value at this node. */
export interface FormPathNode {
  readonly segment: FormPathSegment | undefined;
  readonly parent: FormPathNode | undefined;
  readonly loads: [last: FormPathSegment, load: FormLoad][];
  readonly children: Map<string, FormPathNode>;
}

export function createFormPathTree(): FormPathNode {
  return { segment: undefined, parent: undefined, loads: [], children: new Map() };
}

/** Adds a field's load function under its path; returns what removes it again. */
export function insertFormLoad(
  root: FormPathNode,
  segments: readonly FormPathSegment[],
  load: FormLoad,
): () => void {
  let node = root;
  for (const segment of segments.slice(0, -1)) {
    const text = String(segment);
    let child = node.children.get(text);
    if (!child) {
      child = { segment, parent: node, loads: [], children: new Map() };
      node.children.set(text, child);
    }
    node = child;
  }
  const entry: [FormPathSegment, FormLoad] = [segments.at(-1) as FormPathSegment, load];
  node.loads.push(entry);
  const owner = node;
  return () => {
    const at = owner.loads.indexOf(entry);
    if (at < 0) return;
    const last = owner.loads.pop();
    if (last && at < owner.loads.length) owner.loads[at] = last;
    // Drop the nodes that no field needs any more, from this one upward.
    for (let empty: FormPathNode | undefined = owner; empty?.parent; empty = empty.parent) {
      if (empty.loads.length > 0 || empty.children.size > 0) break;
      empty.parent.children.delete(String(empty.segment));
    }
  };
}

/** Gives every registered field its value from the record. */
export function loadFormPathTree(node: FormPathNode, value: unknown): void {
  for (const [last, load] of [...node.loads]) load(ownProperty(value, last));
  for (const child of [...node.children.values()])
    loadFormPathTree(child, ownProperty(value, child.segment as FormPathSegment));
}
