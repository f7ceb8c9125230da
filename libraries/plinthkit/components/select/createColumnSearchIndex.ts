import { readonlyListGet, type ReadonlyList } from "../../utils/readonly-list";
import { createSearchIndex, type SearchIndex } from "../../utils/search-index";
import { displayText } from "./select-items";

/** A words-mode index over one column of the rows: every query word must start a word of that column. */
export function createColumnSearchIndex<R extends object>(
  rows: ReadonlyList<R>,
  column: keyof R & string,
): SearchIndex {
  return createSearchIndex(rows.length, (row) => displayText((readonlyListGet(rows, row) as R)[column]), {
    mode: "words",
  });
}
