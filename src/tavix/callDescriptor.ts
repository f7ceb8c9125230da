import { endpointOf } from "../tavix-api";
import type { EndpointMetadata, TableStreamOptions } from "../tavix-api";
import { ForeignEndpointError } from "./errors";

export { serverQueryKey, serverQueryTag, serverQueryTags } from "./serverQueryKey";

/** Any generated endpoint function. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- endpoint functions differ in every parameter
export type EndpointFunction = (...args: any[]) => Promise<unknown>;

type Tail<T extends readonly unknown[]> = T extends readonly [unknown, ...infer Rest]
  ? Rest
  : T extends readonly (infer E)[]
    ? E[]
    : never;

/** One server read, named by its endpoint and arguments. */
export interface CallDescriptor<TArgs extends readonly unknown[] = readonly unknown[], TResult = unknown> {
  readonly arguments: TArgs;
  readonly metadata: EndpointMetadata;
  execute(): Promise<TResult>;
}

/** A table or export stream with its arguments; opened with the sort options. */
export interface TableStreamDescriptor<
  TArgs extends readonly unknown[] = readonly unknown[],
  TResult = unknown,
> {
  readonly arguments: TArgs;
  readonly metadata: EndpointMetadata;
  execute(options: TableStreamOptions): Promise<TResult>;
}

/** The registry entry of a generated endpoint function; any other value is refused. */
export function endpointMetadata(fn: unknown): EndpointMetadata {
  const metadata = endpointOf(fn);
  if (!metadata) throw new ForeignEndpointError();
  return metadata;
}

export function callDescriptor<F extends EndpointFunction>(
  fn: F,
  ...args: Parameters<F>
): CallDescriptor<Parameters<F>, Awaited<ReturnType<F>>> {
  const metadata = endpointMetadata(fn);
  const list = Object.freeze([...args]) as unknown as Parameters<F>;
  return Object.freeze({
    arguments: list,
    metadata,
    execute: () => fn(...list) as Promise<Awaited<ReturnType<F>>>,
  });
}

export function tableStreamDescriptor<F extends EndpointFunction>(
  fn: F,
  ...args: Tail<Parameters<F>>
): TableStreamDescriptor<Tail<Parameters<F>>, Awaited<ReturnType<F>>> {
  const metadata = endpointMetadata(fn);
  const list = Object.freeze([...args]) as unknown as Tail<Parameters<F>>;
  return Object.freeze({
    arguments: list,
    metadata,
    execute: (options: TableStreamOptions) => fn(options, ...list) as Promise<Awaited<ReturnType<F>>>,
  });
}
