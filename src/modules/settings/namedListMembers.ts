/** One candidate of a named list, as the members stream gives it. */
export interface Candidate {
  readonly id: number;
  /** Whether the stored list holds it. */
  readonly selected: boolean;
  readonly label: string;
  readonly detail: string;
}

/** A candidate's selection: the user's choice when one is recorded, else the stored flag. */
export const effectiveSelection = (candidate: Candidate, choices: ReadonlyMap<number, boolean>): boolean =>
  choices.get(candidate.id) ?? candidate.selected;

/** The candidates whose "label detail", in lower case, holds the trimmed search; all for a blank one. */
export function shownCandidates(candidates: readonly Candidate[], search: string): readonly Candidate[] {
  const needle = search.trim().toLowerCase();
  if (needle === "") return candidates;
  return candidates.filter((c) => `${c.label} ${c.detail}`.toLowerCase().includes(needle));
}

/** The choices after recording `selected` for every shown candidate. */
export function chooseAll(
  choices: ReadonlyMap<number, boolean>,
  shown: readonly Candidate[],
  selected: boolean,
): ReadonlyMap<number, boolean> {
  const next = new Map(choices);
  for (const c of shown) next.set(c.id, selected);
  return next;
}

/** The ids a save sends: the effectively selected candidates, in stream order. */
export const selectedIds = (
  candidates: readonly Candidate[],
  choices: ReadonlyMap<number, boolean>,
): number[] => candidates.filter((c) => effectiveSelection(c, choices)).map((c) => c.id);

/** The candidates are complete once the first page came and every row it announced has arrived. */
export const candidatesComplete = (total: number | null, received: number): boolean =>
  total !== null && received === total;
