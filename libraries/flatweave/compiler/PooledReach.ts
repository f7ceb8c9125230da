import type { Layout } from "../ir/types";

/** Which records can hold a pooled string, so the pooled plan walks only those. */
export class PooledReach {
  readonly #known = new Map<Layout, boolean>();
  readonly #counts = new Map<Layout, number | null>();

  /**
   * How many pooled strings a record holds inline when it holds no reference and always the same number
   * (as a table row does); null otherwise.
   */
  inlineCount(record: Layout): number | null {
    const known = this.#counts.get(record);
    if (known !== undefined) return known;
    let count: number | null;
    switch (record.kind) {
      case "struct":
        if (record.pooledString) count = 1;
        else if (record.pooledRoot) count = null;
        else {
          count = 0;
          for (const f of record.fields) {
            const k = this.inlineCount(f.layout);
            if (k === null) {
              count = null;
              break;
            }
            count += k;
          }
        }
        break;
      case "enum": {
        const counts = new Set(record.variants.map((v) => this.inlineCount(v.layout)));
        count = counts.size === 1 ? ([...counts][0] ?? null) : null;
        if (record.variants.length === 0) count = 0;
        break;
      }
      case "padded":
        count = this.inlineCount(record.value);
        break;
      case "array": {
        const k = this.inlineCount(record.element);
        count = k === null ? null : k * record.length;
        break;
      }
      case "element-ref":
      case "slice-ref":
      case "string-ref":
        count = null;
        break;
      default:
        count = 0;
    }
    this.#counts.set(record, count);
    return count;
  }

  contains(record: Layout): boolean {
    const known = this.#known.get(record);
    if (known !== undefined) return known;
    // A record reached again through a reference while being decided adds nothing new.
    this.#known.set(record, false);
    let found: boolean;
    switch (record.kind) {
      case "struct":
        found =
          record.pooledString || (!record.pooledRoot && record.fields.some((f) => this.contains(f.layout)));
        break;
      case "enum":
        found = record.variants.some((v) => this.contains(v.layout));
        break;
      case "padded":
        found = this.contains(record.value);
        break;
      case "array":
        found = this.contains(record.element);
        break;
      case "element-ref":
      case "slice-ref":
        found = record.target !== null && this.contains(record.target);
        break;
      default:
        found = false;
    }
    this.#known.set(record, found);
    return found;
  }
}
