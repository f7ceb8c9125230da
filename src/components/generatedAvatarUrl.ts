import { svgDataUrl } from "../assets/svgDataUrl";

const FNV_OFFSET = 2166136261;
const FNV_PRIME = 16777619;

/** Gradient start, gradient end and text colour of each avatar palette, as theme variables. */
const PALETTES = [
  ["--palette-primary-c3", "--palette-primary-c5", "--palette-on-primary-c5"],
  ["--palette-information-c3", "--palette-information-c5", "--palette-on-information-c5"],
  ["--palette-success-c3", "--palette-success-c5", "--palette-on-success-c5"],
  ["--palette-warning-c3", "--palette-warning-c5", "--palette-on-warning-c5"],
  ["--palette-danger-c3", "--palette-danger-c5", "--palette-on-danger-c5"],
] as const;

const XML_ENTITIES: Readonly<Record<string, string>> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&apos;",
};

export const escapeXml = (text: string): string => text.replace(/[&<>"']/g, (c) => XML_ENTITIES[c] ?? c);

/** 32-bit FNV-1a over the text's Unicode code points. */
export function fnv1a(text: string): number {
  let hash = FNV_OFFSET;
  for (const character of text) {
    hash = Math.imul(hash ^ (character.codePointAt(0) ?? 0), FNV_PRIME) >>> 0;
  }
  return hash;
}

const firstCharacters = (text: string, count: number): string => Array.from(text).slice(0, count).join("");

/** Initials of a name: first and last part, or the first two characters of a single part. */
export function avatarInitials(name: string): string {
  const parts = name.split(/[\s._-]+/).filter((part) => part.length > 0);
  const first = parts[0];
  const last = parts[parts.length - 1];
  let initials = "?";
  if (first !== undefined && last !== undefined) {
    initials =
      parts.length >= 2 ? firstCharacters(first, 1) + firstCharacters(last, 1) : firstCharacters(first, 2);
  }
  return initials.toLocaleUpperCase() || "?";
}

const themeValue = (style: CSSStyleDeclaration | undefined, name: string): string =>
  style?.getPropertyValue(name).trim() ?? "";

/** A round avatar with the initials of `name` on a gradient picked by the name's hash. */
export function generatedAvatarUrl(name?: string | null): string {
  const trimmed = name?.trim() ?? "";
  const shown = trimmed === "" ? "?" : trimmed;
  const palette = PALETTES[fnv1a(shown.toLocaleLowerCase()) % PALETTES.length] ?? PALETTES[0];
  const style = typeof document === "undefined" ? undefined : getComputedStyle(document.body);
  const [start, end, text] = palette.map((variable) => escapeXml(themeValue(style, variable)));
  return svgDataUrl(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">' +
      '<defs><linearGradient id="g" x1="18" y1="10" x2="110" y2="118" gradientUnits="userSpaceOnUse">' +
      `<stop offset="0" stop-color="${start}"/><stop offset="1" stop-color="${end}"/>` +
      "</linearGradient></defs>" +
      '<circle cx="64" cy="64" r="64" fill="url(#g)"/>' +
      `<text x="64" y="66" fill="${text}" font-family="Roboto,Arial,sans-serif" font-size="45" ` +
      'font-weight="650" letter-spacing="-1" text-anchor="middle" dominant-baseline="middle">' +
      `${escapeXml(avatarInitials(shown))}</text></svg>`,
  );
}
