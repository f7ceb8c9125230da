import type { SequenceView } from "@vantrel/flatweave";
import type { ArticleClassificationLookupRow, ArticleClassificationLookupRowView } from "../tavix-api";
import { mapSeq, wireText } from "../tavix/wire";

/** One classification of the tree; `filterPath` is what the list endpoints take as their filter. */
export interface ClassificationNode {
  readonly id: number;
  /** Null at the top of the tree. */
  readonly parentId: number | null;
  readonly label: string;
  readonly filterPath: string;
}

/** Classification rows as read from the server, or as plain records. */
export type ClassificationRows =
  | SequenceView<ArticleClassificationLookupRowView>
  | readonly (ArticleClassificationLookupRow | ArticleClassificationLookupRowView)[];

/**
 * The nodes of classification rows: parent 0 is the top, id 0 is no classification and is dropped, and
 * the filter path is the row's path text with ">" and the node's own id appended.
 */
export function classificationNodes(rows: ClassificationRows): ClassificationNode[] {
  const nodes = mapSeq(
    rows as readonly (ArticleClassificationLookupRow | ArticleClassificationLookupRowView)[],
    (row): ClassificationNode => {
      const id = row[0];
      return Object.freeze({
        id,
        parentId: row[1] === 0 ? null : row[1],
        label: wireText(row[2]),
        filterPath: `${wireText(row[4])}>${id}`,
      });
    },
  );
  return nodes.filter((node) => node.id !== 0);
}
