interface Saved {
  readonly element: HTMLElement;
  readonly values: Map<string, string>;
  count: number;
  readonly onRestore: (() => void) | undefined;
}

const saved = new Map<string, Saved>();

/**
 * Applies inline styles under a key that several owners share: the first saves the previous values and
 * applies them, later ones only count; the last release puts the saved values back.
 */
export function acquireSharedStyle(
  key: string,
  element: HTMLElement,
  apply: () => { properties: Record<string, string>; onRestore?: () => void },
): () => void {
  let entry = saved.get(key);
  if (entry) entry.count++;
  else {
    const { properties, onRestore } = apply();
    const values = new Map<string, string>();
    for (const [name, value] of Object.entries(properties)) {
      values.set(name, element.style.getPropertyValue(name));
      element.style.setProperty(name, value);
    }
    entry = { element, values, count: 1, onRestore };
    saved.set(key, entry);
  }
  const own = entry;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    if (--own.count > 0) return;
    saved.delete(key);
    for (const [name, value] of own.values) {
      if (value === "") own.element.style.removeProperty(name);
      else own.element.style.setProperty(name, value);
    }
    if (own.element.getAttribute("style") === "") own.element.removeAttribute("style");
    own.onRestore?.();
  };
}
