import type { QueryEntry } from "./query-entry";
import { hashQueryKey } from "./query-key";
import type { QueryFilter } from "./query-types";

/** Entries by key text, with the index of their tags. */
export class QueryIndex {
  readonly entries = new Map<string, QueryEntry>();
  readonly #byTag = new Map<string, Set<QueryEntry>>();

  add(entry: QueryEntry): void {
    this.entries.set(entry.keyText, entry);
    for (const tag of entry.tags) this.#tagged(tag).add(entry);
  }

  remove(entry: QueryEntry): void {
    this.entries.delete(entry.keyText);
    for (const tag of entry.tags) this.#untag(entry, tag);
  }

  /** True while the entry is the one under its key text. */
  holds(entry: QueryEntry): boolean {
    return this.entries.get(entry.keyText) === entry;
  }

  addTags(entry: QueryEntry, tags: readonly string[]): void {
    for (const tag of tags) {
      entry.tags.add(tag);
      if (this.holds(entry)) this.#tagged(tag).add(entry);
    }
  }

  replaceTags(entry: QueryEntry, tags: readonly string[]): void {
    for (const tag of entry.tags) this.#untag(entry, tag);
    entry.tags = new Set();
    this.addTags(entry, tags);
  }

  select(filter: QueryFilter | undefined, isStale: (entry: QueryEntry) => boolean): QueryEntry[] {
    let candidates: Iterable<QueryEntry>;
    if (filter && "key" in filter) {
      const entry = this.entries.get(hashQueryKey(filter.key));
      candidates = entry ? [entry] : [];
    } else if (filter?.tags) {
      candidates = this.#byTags(filter.tags, filter.tagMode ?? "any");
    } else {
      candidates = this.entries.values();
    }
    const selected = [...candidates];
    const predicate = filter?.predicate;
    if (!predicate) return selected;
    return selected.filter((entry) =>
      predicate({
        key: entry.key,
        tags: new Set(entry.tags),
        active: entry.subscribers.size > 0,
        hasData: entry.state.hasData,
        fetching: entry.request !== undefined,
        stale: isStale(entry),
      }),
    );
  }

  #byTags(tags: readonly string[], mode: "any" | "all"): Set<QueryEntry> {
    const found = new Set<QueryEntry>();
    if (tags.length === 0) return found;
    if (mode === "all") {
      for (const entry of this.#byTag.get(tags[0] ?? "") ?? []) {
        if (tags.every((tag) => entry.tags.has(tag))) found.add(entry);
      }
      return found;
    }
    for (const tag of tags) for (const entry of this.#byTag.get(tag) ?? []) found.add(entry);
    return found;
  }

  #tagged(tag: string): Set<QueryEntry> {
    let set = this.#byTag.get(tag);
    if (!set) {
      set = new Set();
      this.#byTag.set(tag, set);
    }
    return set;
  }

  #untag(entry: QueryEntry, tag: string): void {
    const set = this.#byTag.get(tag);
    set?.delete(entry);
    if (set?.size === 0) this.#byTag.delete(tag);
  }
}
