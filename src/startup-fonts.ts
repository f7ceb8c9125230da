// The fonts the first screen draws with, awaited before the reveal; the other faces of the text font
// load when a screen first uses them.

/** The fonts the first screen draws with. */
export const STARTUP_FONTS: readonly string[] = Object.freeze([
  "400 1rem Roboto",
  "400 24px 'Material Symbols Outlined Variable'",
]);

/**
 * The faces the login page draws with, the start-up fonts among them. Laid out before they have loaded,
 * the page is laid out with the fall-back family first (whose lookup is slow) and again with each face.
 */
export const FIRST_SCREEN_FONTS: readonly string[] = Object.freeze([
  ...STARTUP_FONTS,
  "300 1rem Roboto",
  "500 1rem Roboto",
  "700 1rem Roboto",
]);

const fontLoads = new WeakMap<FontFaceSet, Map<string, Promise<FontFace[]>>>();

/** Loads each font description through the document's font set; a failed load is tried again next time. */
export function loadStartupFonts(fonts: readonly string[] = STARTUP_FONTS): Promise<FontFace[]> {
  const set = typeof document === "undefined" ? undefined : (document.fonts as FontFaceSet | undefined);
  if (!set) return Promise.resolve([]);
  let cache = fontLoads.get(set);
  if (!cache) fontLoads.set(set, (cache = new Map()));
  const loads = fonts.map((font) => {
    let load = cache.get(font);
    if (!load) {
      load = set.load(font).catch((error: unknown) => {
        cache.delete(font);
        throw error;
      });
      cache.set(font, load);
    }
    return load;
  });
  return Promise.all(loads).then((faces) => faces.flat());
}
