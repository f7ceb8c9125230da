import type { MessageContext } from "./context";

/** The string pool of one pooled message, decoded once. */
export class DecodedStringPool {
  readonly text: string;
  /** The pool's own UTF-8 bytes, a window of the message. */
  readonly bytes: Uint8Array;
  readonly #ctx: MessageContext;
  readonly #generation: number;

  constructor(ctx: MessageContext, text: string, bytes: Uint8Array) {
    this.text = text;
    this.bytes = bytes;
    this.#ctx = ctx;
    this.#generation = ctx.generation;
  }

  get live(): boolean {
    return this.#ctx.generation === this.#generation;
  }
}
