import { createMemo, type Accessor } from "solid-js";
import type { SequenceView } from "@vantrel/flatweave";
import { api } from "../../tavix-api";
import type { ArticleListRowView } from "../../tavix-api/types";
import { endpointMetadata, type CallDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { toOption } from "../../tavix/wire";

/** Every article as [id, code], in the server's order. */
export type ArticleCodes = readonly (readonly [number, string])[];

const ALL_ARTICLES = Object.freeze([
  Object.freeze({ order_by: 0 }),
  toOption<number>(null),
  toOption<string>(null),
] as const);

function appendCodes(target: [number, string][], rows: SequenceView<ArticleListRowView>): void {
  for (let i = 0; i < rows.length; i++) {
    const row = rows.get(i);
    target.push([row.id, row.code.value]);
  }
}

/**
 * Reads the code of every article from the article list's table stream. The article search answers in
 * one message, which a catalogue of some tens of thousands of articles outgrows; the stream sends its
 * rows in batches that each fit the connection's limit, however many articles there are.
 */
export async function readArticleCodes(): Promise<ArticleCodes> {
  const opened = await api.articoli_main_page.get_articoli(...ALL_ARTICLES);
  const codes: [number, string][] = [];
  appendCodes(codes, opened.initial.rows);
  for await (const batch of opened.stream) appendCodes(codes, batch);
  return codes;
}

/**
 * The code lookup as a cached read under the article list's endpoint, so that the article list's
 * invalidations (domain "articoli") read it again.
 */
const articleCodesQuery: CallDescriptor<typeof ALL_ARTICLES, ArticleCodes> = Object.freeze({
  arguments: ALL_ARTICLES,
  metadata: endpointMetadata(api.articoli_main_page.get_articoli),
  execute: readArticleCodes,
});

export const prefetchArticleCodes = (): void => prefetchServerQuery(articleCodesQuery);

/** Every article's [id, code]; null until first loaded. */
export function useArticleCodes(): Accessor<ArticleCodes | null> {
  const [data] = useCachedServerQuery(() => articleCodesQuery);
  return createMemo(() => data());
}
