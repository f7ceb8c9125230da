import { SCREEN } from "./x-session";

export type Rgb = readonly [number, number, number];

/** How many pixels of two raw RGB screenshots of the screen differ. */
export function differingPixels(a: Buffer, b: Buffer): number {
  if (a.length !== b.length) return Math.max(a.length, b.length) / 3;
  let count = 0;
  for (let i = 0; i + 2 < a.length; i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) count++;
  }
  return count;
}

/** The smallest screen rectangle holding every pixel where two raw RGB screenshots differ, or null. */
export function differingBox(
  a: Buffer,
  b: Buffer,
): { x: number; y: number; width: number; height: number } | null {
  let left: number = SCREEN.width;
  let top: number = SCREEN.height;
  let right = -1;
  let bottom = -1;
  for (let i = 0; i + 2 < Math.min(a.length, b.length); i += 3) {
    if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) continue;
    const pixel = i / 3;
    const x = pixel % SCREEN.width;
    const y = Math.floor(pixel / SCREEN.width);
    left = Math.min(left, x);
    right = Math.max(right, x);
    top = Math.min(top, y);
    bottom = Math.max(bottom, y);
  }
  return right < 0 ? null : { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

/** How many pixels inside a screen rectangle are within `tolerance` of a colour on every channel. */
export function pixelsNear(
  screen: Buffer,
  box: { x: number; y: number; width: number; height: number },
  colour: Rgb,
  tolerance: number,
): number {
  let count = 0;
  const right = Math.min(SCREEN.width, Math.ceil(box.x + box.width));
  const bottom = Math.min(SCREEN.height, Math.ceil(box.y + box.height));
  for (let y = Math.max(0, Math.floor(box.y)); y < bottom; y++) {
    for (let x = Math.max(0, Math.floor(box.x)); x < right; x++) {
      const i = (y * SCREEN.width + x) * 3;
      if (
        Math.abs((screen[i] ?? 0) - colour[0]) <= tolerance &&
        Math.abs((screen[i + 1] ?? 0) - colour[1]) <= tolerance &&
        Math.abs((screen[i + 2] ?? 0) - colour[2]) <= tolerance
      )
        count++;
    }
  }
  return count;
}

/** A CSS colour as the theme writes it: "#rgb", "#rrggbb" or "rgb(r, g, b)". */
export function parseColour(text: string): Rgb {
  const value = text.trim().toLowerCase();
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/.exec(value)?.[1];
  if (hex !== undefined) {
    const full = hex.length === 3 ? [...hex].map((c) => c + c).join("") : hex;
    return [0, 2, 4].map((at) => parseInt(full.slice(at, at + 2), 16)) as unknown as Rgb;
  }
  const rgb = /^rgba?\((\d+)[ ,]+(\d+)[ ,]+(\d+)/.exec(value);
  if (rgb) return [Number(rgb[1]), Number(rgb[2]), Number(rgb[3])];
  throw new Error(`not a colour of the theme: ${text}`);
}

const PALETTES = ["primary", "information", "success", "warning", "danger"];

/** The 32-bit FNV-1a hash of a text's code points. */
function fnv1a(text: string): number {
  let hash = 2166136261;
  for (const character of text) {
    hash ^= character.codePointAt(0) ?? 0;
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash;
}

/**
 * What the generated avatar in a CSS image value shows (its initials and the colours it is drawn
 * in) beside the colours the name must get from the theme's palette.
 */
export function avatarColours(
  name: string,
  imageValue: string,
  palette: Record<string, string>,
): {
  initials: string;
  colours: string[];
  expected: string[];
  start: Rgb;
} {
  const address = /url\((["'])(data:image\/svg\+xml,.*?)\1\)/.exec(imageValue)?.[2];
  if (address === undefined) throw new Error(`no generated avatar in ${imageValue.slice(0, 80)}`);
  const svg = decodeURIComponent(address.slice("data:image/svg+xml,".length));
  const stops = [...svg.matchAll(/stop-color="([^"]*)"/g)].map((m) => (m[1] ?? "").toLowerCase());
  const fill = /<text[^>]*fill="([^"]*)"/.exec(svg)?.[1]?.toLowerCase() ?? "";
  const initials = (/<text[^>]*>([^<]*)<\/text>/.exec(svg)?.[1] ?? "")
    .replaceAll("&lt;", "<")
    .replaceAll("&gt;", ">")
    .replaceAll("&quot;", '"')
    .replaceAll("&#39;", "'")
    .replaceAll("&apos;", "'")
    .replaceAll("&amp;", "&");
  const group = PALETTES[fnv1a(name.trim().toLowerCase()) % PALETTES.length] ?? "primary";
  const expected = [palette[`${group}-c3`], palette[`${group}-c5`], palette[`on-${group}-c5`]].map((value) =>
    (value ?? "").toLowerCase(),
  );
  return { initials, colours: [...stops, fill], expected, start: parseColour(expected[0] ?? "") };
}
