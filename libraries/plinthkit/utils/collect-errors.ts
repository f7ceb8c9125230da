/** Runs the step, keeping what it throws so that the steps after it still run. */
export function attempt(errors: unknown[], step: () => void): void {
  try {
    step();
  } catch (error) {
    errors.push(error);
  }
}

/** Rethrows a single error unchanged; several become one aggregate with the first as cause. */
export function throwCollected(errors: readonly unknown[], message: string): void {
  if (errors.length === 1) throw errors[0];
  if (errors.length > 1) throw new AggregateError(errors, message, { cause: errors[0] });
}

/** Runs every callback of a copy of the list, then reports what they threw. */
export function runCallbacks(callbacks: readonly (() => void)[], message: string): void {
  const errors: unknown[] = [];
  for (const callback of [...callbacks]) attempt(errors, callback);
  throwCollected(errors, message);
}
