import { TavixRemoteError, type TavixClient } from "@vantrel/tavix";
import { api, endpointCatalog } from "../tavix-api";
import type { OpenedTableStream } from "../tables/table-stream-reader";
import { fakeClient } from "../tavix/__tests__/hookHarness";

/** The protocol's handler error: what the peer answers for a call it refuses. */
export const HANDLER_ERROR = 15;

/**
 * The answer to one endpoint: a value (or a function that gives one, or throws to fail the call).
 * Table and export streams receive their arguments (the sort options first); calls receive none,
 * since their arguments travel already written into the request body.
 */
export type FakeAnswer = unknown | ((...args: readonly unknown[]) => unknown);

export interface RecordedCall {
  readonly path: string;
  readonly args: readonly unknown[];
}

export interface FakeServer {
  /** A client for the connection; the generated bindings are pointed at it when it is made. */
  readonly client: TavixClient;
  /** Every call in order, by endpoint path ("general::get_ubicazioni"). */
  readonly calls: readonly RecordedCall[];
  /** Answers (or answers again) an endpoint by its path. */
  answer(path: string, answer: FakeAnswer): void;
  /** The paths called so far. */
  paths(): string[];
}

/** A table stream's answer: these rows in one batch, with their count as the total. */
export function tableRows<T>(rows: readonly T[]): OpenedTableStream<T> {
  // Row batches are indexed as sequence views are.
  const batch = { length: rows.length, get: (index: number) => rows[index] as T };
  return {
    initial: { rows: batch, total: rows.length },
    stream: {
      next: () => Promise.resolve({ done: true, value: undefined }),
      cancel: () => Promise.resolve(),
    },
  };
}

/**
 * A stand-in for the server behind the generated bindings: each endpoint answers what the test chose,
 * and every other one fails as the peer refuses a call ("Handler"), so a screen meets both paths.
 */
export function createFakeServer(answers: Readonly<Record<string, FakeAnswer>> = {}): FakeServer {
  const chosen = new Map<string, FakeAnswer>(Object.entries(answers));
  const calls: RecordedCall[] = [];
  const routes = new Map(endpointCatalog.map((entry) => [entry.signatureHash, entry.index]));

  const respond = (route: number, args: readonly unknown[]): Promise<unknown> => {
    const path = endpointCatalog[route]?.path ?? `route ${route}`;
    calls.push(Object.freeze({ path, args }));
    if (!chosen.has(path)) return Promise.reject(new TavixRemoteError(HANDLER_ERROR, "Handler"));
    const answer = chosen.get(path);
    try {
      return Promise.resolve(
        typeof answer === "function" ? (answer as (...a: unknown[]) => unknown)(...args) : answer,
      );
    } catch (error) {
      return Promise.reject(error);
    }
  };

  const client = {
    ...fakeClient("fake server"),
    bindSignature: (hash: string): number => {
      const route = routes.get(hash);
      if (route === undefined) throw new Error(`fake server: unknown endpoint signature ${hash}`);
      return route;
    },
    beginGeneratedCall: (route: number, bodyLength: number) => ({
      route,
      bytes: new Uint8Array(bodyLength),
      bodyOffset: 0,
      bodyLength,
    }),
    finishGeneratedCall: (call: { route: number }) => respond(call.route, []),
    abortGeneratedCall: (_call: unknown, error: unknown) => Promise.reject(error),
    openStreamArgs: (route: number, ...rest: unknown[]) => respond(route, rest.slice(5)),
    openStream: (route: number, value: unknown) => respond(route, value === undefined ? [] : [value]),
  } as unknown as TavixClient;
  for (const namespace of Object.values(api)) namespace.__tavixBind(client);

  return Object.freeze({
    client,
    calls,
    answer: (path: string, answer: FakeAnswer) => void chosen.set(path, answer),
    paths: () => calls.map((call) => call.path),
  });
}
