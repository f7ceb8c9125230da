import type { Layout } from "../ir/types";

/** Which records can hold a pooled string, so the pooled plan walks only those. */
export class PooledReach {
  readonly #known = new Map<Layout, boolean>();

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
