import { createMemo, type Accessor } from "solid-js";
import { createHierarchyResource, type HierarchyResource, type SelectionRowState } from "@vantrel/plinthkit";
import { classificationNodes, type ClassificationNode, type ClassificationRows } from "./classificationNodes";

export type ClassificationHierarchy = HierarchyResource<ClassificationNode, number>;

/**
 * The classification tree over the rows of the classification lookup (null while they load); it is
 * rebuilt whenever the rows change and keeps the last tree while new rows load.
 */
export function createClassificationHierarchy(
  rows: Accessor<ClassificationRows | null | undefined>,
): ClassificationHierarchy {
  let last: readonly ClassificationNode[] | undefined;
  const state = createMemo((): SelectionRowState<ClassificationNode> => {
    const current = rows();
    if (current === null || current === undefined)
      return last === undefined ? { status: "loading" } : { status: "loading", previous: last };
    last = classificationNodes(current);
    return { status: "ready", value: last };
  });
  return createHierarchyResource<ClassificationNode, number>({
    state,
    key: (node) => node.id,
    parent: (node) => node.parentId,
    label: (node) => node.label,
  });
}
