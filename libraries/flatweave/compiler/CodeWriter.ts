/** Collects generated source lines with indentation. */
export class CodeWriter {
  readonly #lines: string[] = [];
  #depth = 0;

  line(text = ""): this {
    this.#lines.push(text === "" ? "" : "  ".repeat(this.#depth) + text);
    return this;
  }

  /** Writes `head {`, the body one level deeper, then `}` (or the given closer). */
  block(head: string, body: () => void, close = "}"): this {
    this.line(`${head} {`);
    this.#depth++;
    body();
    this.#depth--;
    return this.line(close);
  }

  toString(): string {
    return this.#lines.join("\n");
  }
}
