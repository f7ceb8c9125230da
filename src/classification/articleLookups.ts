import type { Accessor } from "solid-js";
import type { SequenceView } from "@vantrel/flatweave";
import { api } from "../tavix-api";
import type { ArticleSearchRowView } from "../tavix-api";
import { callDescriptor } from "../tavix/callDescriptor";
import { useCachedServerQuery } from "../tavix/serverQuery";
import { mapSeq, wireText } from "../tavix/wire";
import { replyItems } from "../selects/sharedSelect";
import { createClassificationHierarchy, type ClassificationHierarchy } from "./createClassificationHierarchy";

/** One row of the article search lookup, the rows behind every article select. */
export interface ArticleSearchRow {
  readonly 0: number;
  /** Code. */
  readonly 1: string;
  /** Description. */
  readonly 2: string;
  /** Unit-of-measure id. */
  readonly 3: number;
  /** Unit cost in euro. */
  readonly 4: number;
}

/** Plain rows of the article search reply, decoded once per reply. */
export function articleSearchRows(
  reply: readonly ArticleSearchRowView[] | SequenceView<ArticleSearchRowView>,
): readonly ArticleSearchRow[] {
  return Object.freeze(
    mapSeq(reply, (row): ArticleSearchRow =>
      Object.freeze({ 0: row[0], 1: wireText(row[1]), 2: wireText(row[2]), 3: row[3], 4: row[4] }),
    ),
  );
}

/** The article search lookup (cached; refreshed only by invalidation): rows, or null while loading. */
export function useArticleSearchRows(): Accessor<readonly ArticleSearchRow[] | null> {
  return replyItems(
    useCachedServerQuery(() => callDescriptor(api.articoli_select.get_articoli_search)),
    articleSearchRows,
  );
}

/** The article classification tree from the cached classification lookup. */
export function useClassificationHierarchy(): ClassificationHierarchy {
  const [data] = useCachedServerQuery(() => callDescriptor(api.articoli_select.get_classificazioni));
  return createClassificationHierarchy(data);
}
