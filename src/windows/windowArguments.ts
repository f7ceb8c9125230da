/** One argument of a window: its type for the checker, and the test that holds at run time. */
export interface ArgumentField<T, TOptional extends boolean = boolean> {
  readonly optional: TOptional;
  /** What the argument is, in words, for messages. */
  readonly description: string;
  /** A value of the type, for opening a window from a test page or a check. */
  readonly example: T;
  accepts(value: unknown): value is T;
}

/** The arguments of a window, by name. */
export type ArgumentShape = Readonly<Record<string, ArgumentField<unknown>>>;

/** A window opened without arguments. */
export const noArguments = null;
export type NoArguments = typeof noArguments;

type FieldType<F> = F extends ArgumentField<infer T> ? T : never;
type RequiredKeys<S> = { [K in keyof S]: S[K] extends ArgumentField<unknown, false> ? K : never }[keyof S];
type OptionalKeys<S> = Exclude<keyof S, RequiredKeys<S>>;
type Simplify<T> = { [K in keyof T]: T[K] } & {};

/** The arguments a window takes, from its shape: undefined for none. */
export type WindowArguments<S extends ArgumentShape | NoArguments> = S extends ArgumentShape
  ? Simplify<
      { readonly [K in RequiredKeys<S>]: FieldType<S[K]> } & {
        readonly [K in OptionalKeys<S>]?: FieldType<S[K]>;
      }
    >
  : undefined;

function field<T>(
  description: string,
  example: T,
  accepts: (value: unknown) => boolean,
): ArgumentField<T, false> {
  return Object.freeze({
    optional: false as const,
    description,
    example,
    accepts: accepts as (value: unknown) => value is T,
  });
}

/** The same argument, which may be left out (or given as undefined). */
export function optional<T>(required: ArgumentField<T, false>): ArgumentField<T, true> {
  return Object.freeze({ ...required, optional: true as const });
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The argument types that windows take. */
export const argument = Object.freeze({
  /** A record id: a non-negative integer. */
  id: field<number>(
    "an id",
    1,
    (value) => typeof value === "number" && Number.isInteger(value) && value >= 0,
  ),
  text: field<string>("a text", "", (value) => typeof value === "string"),
  callback: field<() => void>(
    "a function",
    () => undefined,
    (value) => typeof value === "function",
  ),
  /** One of the given texts. */
  oneOf: <const T extends readonly string[]>(...choices: T) =>
    field<T[number]>(`one of ${choices.join(", ")}`, choices[0] as T[number], (value) =>
      choices.includes(value as string),
    ),
  /** A record the window receives as it is, such as data already loaded by the opener. */
  record: <T extends object>(description: string) => field<T>(description, {} as T, isRecord),
  /** A stock operation's key: a 64-bit id and its kind. */
  operationKey: <T extends { readonly id: bigint; readonly kind: { readonly variant: string } }>() =>
    field<T>(
      "an operation key",
      { id: 1n, kind: { variant: "SupplierReceipt" } } as T,
      (value) =>
        isRecord(value) &&
        typeof value["id"] === "bigint" &&
        isRecord(value["kind"]) &&
        typeof value["kind"]["variant"] === "string",
    ),
});

/** The first argument that does not fit the shape, in words; null when they all fit. */
export function argumentProblem(shape: ArgumentShape | NoArguments, args: unknown): string | null {
  if (shape === null) return null;
  const values: Record<string, unknown> = isRecord(args) ? args : {};
  for (const [name, spec] of Object.entries(shape)) {
    const value = values[name];
    if (value === undefined) {
      if (!spec.optional) return `${name} is missing`;
    } else if (!spec.accepts(value)) {
      return `${name} is not ${spec.description}`;
    }
  }
  return null;
}

/** Arguments that fit the shape, from each argument's example; optional ones are left out. */
export function exampleArguments(shape: ArgumentShape | NoArguments): Record<string, unknown> | undefined {
  if (shape === null) return undefined;
  const args: Record<string, unknown> = {};
  for (const [name, spec] of Object.entries(shape)) if (!spec.optional) args[name] = spec.example;
  return args;
}
