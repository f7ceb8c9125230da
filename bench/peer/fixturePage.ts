// Reading a benchmark's fixture page: open it logged in to the peer, wait until it has written its figures
// into a record of its window, and answer that record.
import type { Page } from "playwright-core";
import { ADMIN } from "../../e2e/session/support";

export interface FixtureRead {
  readonly browser: { newPage(): Promise<Page> };
  /** The served fixture's address. */
  readonly site: string;
  /** The peer's WebSocket address. */
  readonly server: string;
  /** The window's property the page writes its figures into. */
  readonly record: string;
  /** The record's fields, one of which the page sets once it is done (or failed). */
  readonly doneWhen: readonly string[];
  readonly timeoutMs: number;
}

/** Loads the page with `query` (besides the peer and the administrator's login) and answers its record. */
export async function readFixturePage<T>(read: FixtureRead, query: Record<string, string> = {}): Promise<T> {
  const page = await read.browser.newPage();
  try {
    page.setDefaultTimeout(read.timeoutMs);
    const address = new URLSearchParams({
      server: read.server,
      user: ADMIN.username,
      password: ADMIN.password,
      ...query,
    });
    await page.goto(`${read.site}?${address.toString()}`, { waitUntil: "load" });
    await page.waitForFunction(
      ({ record, fields }) => {
        const figures = (window as unknown as Record<string, Record<string, unknown> | undefined>)[record];
        return fields.some((field) => figures?.[field] !== undefined);
      },
      { record: read.record, fields: [...read.doneWhen] },
      { timeout: read.timeoutMs },
    );
    return await page.evaluate(
      (record) => (window as unknown as Record<string, unknown>)[record] as T,
      read.record,
    );
  } finally {
    await page.close();
  }
}
