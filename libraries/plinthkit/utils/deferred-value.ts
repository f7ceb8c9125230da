import { createSignal, createEffect, getOwner, on, onCleanup, untrack, type Accessor } from "solid-js";

/** true = the usual 300 ms; false or null = no delay; else milliseconds. */
export type PresentationDelay = number | boolean | null;

/** Milliseconds of a `true` delay: long enough to calm a value that changes with every keystroke. */
export const DEFAULT_PRESENTATION_DELAY = 300;

function delayMs(delay: PresentationDelay): number {
  if (delay === true) return DEFAULT_PRESENTATION_DELAY;
  if (delay === false || delay === null) return 0;
  if (!Number.isFinite(delay) || delay < 0)
    throw new RangeError("Presentation delay must be finite and non-negative");
  return delay;
}

export interface DeferredValue<T> {
  readonly value: Accessor<T>;
  flush(): void;
}

/** Shows a changing value at most once per delay; the first value and the first change show at once. */
export function createDeferredValue<T>(
  source: Accessor<T>,
  delay: Accessor<PresentationDelay> = () => 0,
): DeferredValue<T> {
  const [value, setValue] = createSignal<T>(untrack(source));
  let lastPresented = Number.NEGATIVE_INFINITY;
  let timer: { id: ReturnType<typeof setTimeout>; delay: number } | undefined;
  let disposed = false;

  const cancelTimer = (): void => {
    if (timer) clearTimeout(timer.id);
    timer = undefined;
  };
  const present = (): void => {
    cancelTimer();
    if (disposed) return;
    lastPresented = Date.now();
    const latest = untrack(source);
    setValue(() => latest);
  };

  // The first run takes what the source became in the pass that created this value, without counting
  // as a presentation: that is still the first value.
  let first = true;
  createEffect(
    on(source, () => {
      if (first) {
        first = false;
        const latest = untrack(source);
        setValue(() => latest);
        return;
      }
      const ms = delayMs(untrack(delay));
      if (timer && timer.delay === ms) return;
      cancelTimer();
      const remaining = ms - (Date.now() - lastPresented);
      if (ms === 0 || remaining <= 0) return present();
      timer = { id: setTimeout(present, remaining), delay: ms };
    }),
  );
  if (getOwner())
    onCleanup(() => {
      disposed = true;
      cancelTimer();
    });

  return Object.freeze({ value, flush: present });
}
