/** Pause after which typing starts a new search instead of extending the last one, in ms. */
export const TYPEAHEAD_RESET_MS = 700;

export interface MenuTypeahead {
  /** Adds a typed character and returns the text searched for. */
  type(character: string): string;
  clear(): void;
}

/** The buffer of characters typed into an open menu, lower-cased by the locale. */
export function createMenuTypeahead(locale: string, now: () => number = () => Date.now()): MenuTypeahead {
  let buffer = "";
  let last = Number.NEGATIVE_INFINITY;
  return Object.freeze({
    type: (character: string) => {
      const at = now();
      if (at - last > TYPEAHEAD_RESET_MS) buffer = "";
      last = at;
      buffer += character.toLocaleLowerCase(locale);
      return buffer;
    },
    clear: () => {
      buffer = "";
      last = Number.NEGATIVE_INFINITY;
    },
  });
}

/**
 * The index of the first text after `current` (wrapping round, `current` itself last) that starts with
 * `search`; -1 when none does. Texts are compared trimmed and lower-cased by the locale.
 */
export function findTypeaheadMatch(
  texts: readonly string[],
  current: number,
  search: string,
  locale: string,
): number {
  const count = texts.length;
  for (let step = 1; step <= count; step++) {
    const index = (((current + step) % count) + count) % count;
    const text = texts[index];
    if (text !== undefined && text.trim().toLocaleLowerCase(locale).startsWith(search)) return index;
  }
  return -1;
}
