// The icon font of the interface is the subset of the variable Material Symbols font that holds the
// icons its code names. The names are collected from the sources (every string literal and JSX text
// that is an icon name the font spells); scripts/subset-icon-font makes the subset, which is
// kept under node_modules/.cache by a hash of the names and the font, so a build makes it once.
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";

/** The font as the style sheets import it, and where the package keeps it. */
export const ICON_FONT_IMPORT = "material-symbols/material-symbols-outlined.woff2";
const PACKAGE = join("node_modules", "material-symbols");
const SOURCE_FOLDERS = ["src", "libraries"];
const SKIPPED_FOLDERS = new Set(["__tests__", "node_modules", "tavix-api", "dist"]);

const CACHE = join("node_modules", ".cache", "vantrel-icon-font");
const fontOf = (root: string): string => join(root, PACKAGE, "material-symbols-outlined.woff2");
const hashOf = (...parts: (string | Buffer)[]): string => {
  const hash = createHash("sha256");
  for (const part of parts) hash.update(part);
  return hash.digest("hex").slice(0, 16);
};

/** Every icon name the full font spells (its ligatures), listed once per font and kept in the cache. */
export function knownIconNames(root: string): ReadonlySet<string> {
  const font = fontOf(root);
  const cached = join(root, CACHE, `known-${hashOf(readFileSync(font))}.txt`);
  if (!existsSync(cached)) {
    mkdirSync(dirname(cached), { recursive: true });
    writeFileSync(`${cached}.partial`, iconNamesInFont(root, font).join("\n"));
    renameSync(`${cached}.partial`, cached);
  }
  return new Set(readFileSync(cached, "utf8").split("\n"));
}

function* sourceFiles(folder: string): Generator<string> {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    if (entry.isDirectory()) {
      if (!SKIPPED_FOLDERS.has(entry.name)) yield* sourceFiles(join(folder, entry.name));
    } else if (/\.(ts|tsx)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name)) {
      yield join(folder, entry.name);
    }
  }
}

/** The words of `source` that may name an icon: whole string literals and whole JSX texts. */
export function iconCandidates(source: string): string[] {
  const literals = Array.from(source.matchAll(/(["'`])([a-z0-9_]+)\1/g), (match) => match[2] ?? "");
  const texts = Array.from(source.matchAll(/>\s*([a-z0-9_]+)\s*</g), (match) => match[1] ?? "");
  return [...literals, ...texts];
}

/** The icon names the interface's code names, sorted, each once. */
export function collectIconNames(root: string): string[] {
  const known = knownIconNames(root);
  const names = new Set<string>();
  for (const folder of SOURCE_FOLDERS) {
    for (const file of sourceFiles(join(root, folder))) {
      for (const word of iconCandidates(readFileSync(file, "utf8"))) if (known.has(word)) names.add(word);
    }
  }
  return [...names].sort();
}

/** Makes (or finds in the cache) the subset for the names in the code; answers its path. */
export function buildIconFontSubset(root: string): string {
  const font = fontOf(root);
  const script = join(root, "scripts", "subset-icon-font");
  const names = collectIconNames(root);
  const key = hashOf(names.join("\n"), readFileSync(font), readFileSync(script));
  const folder = join(root, CACHE);
  const output = join(folder, `material-symbols-outlined-${key}.woff2`);
  if (existsSync(output)) return output;
  mkdirSync(folder, { recursive: true });
  const list = join(folder, `names-${key}.txt`);
  writeFileSync(list, names.join("\n") + "\n");
  const partial = `${output}.partial`;
  const made = spawnSync(script, ["--font", font, "--names", list, "--output", partial], {
    encoding: "utf8",
  });
  if (made.status !== 0) {
    throw new Error(`${relative(root, script)} failed: ${made.stderr || made.error?.message || "no output"}`);
  }
  renameSync(partial, output);
  return output;
}

/** The icon names a font file spells (through scripts/subset-icon-font --list). */
export function iconNamesInFont(root: string, font: string): string[] {
  const listed = spawnSync(join(root, "scripts", "subset-icon-font"), ["--font", font, "--list"], {
    encoding: "utf8",
  });
  if (listed.status !== 0) throw new Error(`listing ${font} failed: ${listed.stderr}`);
  return listed.stdout.split("\n").filter((line) => line !== "");
}
