export type PageLinkErrorCode = "invalid_url" | "duplicate_id" | "invalid_args" | "unregistered";

/** A page link that cannot be made, registered or opened. */
export class PageLinkError extends Error {
  override readonly name = "PageLinkError";
  readonly code: PageLinkErrorCode;

  constructor(code: PageLinkErrorCode, message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.code = code;
  }
}
