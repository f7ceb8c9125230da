import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, describe, expect, it } from "vitest";
import { buildIconFontSubset, collectIconNames, iconCandidates, iconNamesInFont } from "../icon-font";

const ROOT = fileURLToPath(new URL("../..", import.meta.url));
const SCRIPT = join(ROOT, "scripts", "subset-icon-font");
const scratch = mkdtempSync(join(tmpdir(), "vantrel-icon-font-"));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

function* sources(folder: string): Generator<string> {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!["__tests__", "node_modules", "tavix-api"].includes(entry.name)) yield* sources(path);
    } else if (/\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name)) {
      yield path;
    }
  }
}

/**
 * The icons the code shows, read at their places of use rather than as the build step reads them:
 * icon properties, and the texts and literals inside an element of the icon font's class.
 */
function iconsAtTheirPlacesOfUse(): Set<string> {
  const used = new Set<string>();
  // The values of a choice, not what it compares.
  const literals = (text: string): string[] =>
    Array.from(text.matchAll(/(?:^|[?:])\s*"([a-z0-9_]+)"/g), (m) => m[1] ?? "");
  for (const folder of ["src", "libraries"]) {
    for (const file of sources(join(ROOT, folder))) {
      const code = readFileSync(file, "utf8");
      for (const match of code.matchAll(/\bicon\s*[:=]\s*\{?\s*"([a-z0-9_]+)"/g)) used.add(match[1] ?? "");
      for (const match of code.matchAll(
        /material-symbols-outlined[^>]*>\s*(?:([a-z0-9_]+)\s*<|\{([^}]*)\})/g,
      )) {
        if (match[1]) used.add(match[1]);
        for (const name of literals(match[2] ?? "")) used.add(name);
      }
    }
  }
  return used;
}

describe("the icon font subset", () => {
  it("holds every icon the interface names", () => {
    const inFont = new Set(iconNamesInFont(ROOT, buildIconFontSubset(ROOT)));
    const used = [...iconsAtTheirPlacesOfUse()];
    expect(used.length).toBeGreaterThan(10);
    expect(used.filter((name) => !inFont.has(name))).toEqual([]);
    expect(collectIconNames(ROOT).filter((name) => !inFont.has(name))).toEqual([]);
  });

  it.each([
    ["a string literal", `const icon = "expand_more";`, ["expand_more"]],
    ["a JSX text", `<span class={styles.icon}>\n  chevron_right\n</span>`, ["chevron_right"]],
    [
      "both branches of a choice",
      `{up ? 'keyboard_arrow_up' : \`keyboard_arrow_down\`}`,
      ["keyboard_arrow_up", "keyboard_arrow_down"],
    ],
    ["no part of a longer text", `"close the window" + "Close"`, []],
    ["no identifier", `const close = search(home);`, []],
  ])("reads %s", (_case, source, expected) => {
    expect(iconCandidates(source)).toEqual(expected);
  });

  it("is refused for a name the font does not spell", () => {
    const names = join(scratch, "names.txt");
    writeFileSync(names, "close\nnot_an_icon_name\n");
    const font = join(ROOT, "node_modules", "material-symbols", "material-symbols-outlined.woff2");
    const made = spawnSync(
      SCRIPT,
      ["--font", font, "--names", names, "--output", join(scratch, "out.woff2")],
      {
        encoding: "utf8",
      },
    );
    expect(made.status).toBe(1);
    expect(made.stderr).toContain("subset-icon-font: the font has no icon not_an_icon_name");
  });
});
