import { readFileSync, existsSync, readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const here = dirname(fileURLToPath(import.meta.url));
const read = (path: string): string => readFileSync(resolve(here, path), "utf8");
const require = createRequire(import.meta.url);

/** Declarations of the first rule with this selector that sits outside any at-rule. */
function declarations(css: string, selector: string): Map<string, string> {
  const body = css
    .replace(/\/\*[\s\S]*?\*\//g, "")
    .split(`${selector} {`)[1]
    ?.split("\n}")[0];
  if (body === undefined) throw new Error(`no rule for ${selector}`);
  const found = new Map<string, string>();
  for (const part of body.split(";")) {
    const colon = part.indexOf(":");
    if (colon > 0)
      found.set(
        part.slice(0, colon).trim(),
        part
          .slice(colon + 1)
          .trim()
          .replace(/\s+/g, " "),
      );
  }
  return found;
}

const light = declarations(read("../theme-light.css"), ".__theme-light__");
const dark = declarations(read("../theme-dark.css"), ".__theme-dark__");
const customNames = (map: Map<string, string>): string[] => [...map.keys()].filter((k) => k.startsWith("--"));
const ramp = (theme: Map<string, string>, color: string, steps: number): (string | undefined)[] =>
  Array.from({ length: steps }, (_, i) => theme.get(`--palette-${color}-c${i + 1}`));
const colors = ["primary", "information", "success", "warning", "danger"];

describe("theme classes", () => {
  it("define the same 182 custom properties plus the body colors", () => {
    expect(customNames(light)).toHaveLength(182);
    expect(customNames(dark).sort()).toEqual(customNames(light).sort());
    for (const theme of [light, dark]) {
      expect(theme.get("background-color")).toBe("var(--palette-background-c1)");
      expect(theme.get("color")).toBe("var(--palette-text)");
    }
  });

  it.each([
    ["--palette-neutral-c8", "#595959", "#bfbfbf"],
    ["--palette-primary-c6", "#2288ff", "#2077dc"],
    ["--palette-success-c10", "#092600", "#cceeab"],
    ["--palette-warning-c1", "#fff7ed", "#2c1a12"],
    ["--palette-danger-c7", "#c72a12", "#e36546"],
    ["--palette-danger-text", "#a11606", "#f38f70"],
    ["--palette-text", "rgba(0, 0, 0, .88)", "rgb(255, 255, 255)"],
    ["--palette-secondary-text-low", "rgba(0, 0, 0, .68)", "rgba(255, 255, 255, .68)"],
    ["--palette-background-c2", "#fafafa", "#212121"],
    ["--palette-background-acrylic", "#ffffff60", "#14141460"],
    ["--palette-background-hover-c4", "#cfe1ec", "#2b3644"],
    ["--palette-border-medium", "#bfbfbf", "#595959"],
    ["--palette-background-active-c3", "#c4e8ff", "#132945"],
    ["--palette-background-focus-elevated", "#ceebfd", "#15273d"],
    ["--palette-text-focus-outline-end", "rgba(0, 0, 0, .44)", "rgba(255, 255, 255, .5)"],
    ["--palette-background-focus-outline-end-c2", "rgba(191, 191, 191, .5)", "rgba(89, 89, 89, .5)"],
    ["--palette-warning-focus-outline-start", "rgba(255, 119, 34, 0)", "rgba(220, 104, 32, 0)"],
    ["--animation-speed-medium", ".3s", ".3s"],
    ["--scrollbar-track-hover", "#f0f0f0DD", "#262626DD"],
    ["--scrollbar-thumb-active", "#595959", "#bfbfbf"],
    [
      "--box-shadow-e3",
      "0 1px 2px 0 rgba(0, 0, 0, .03), 0 1px 6px -1px rgba(0, 0, 0, .02), 0 2px 4px 0 rgba(0, 0, 0, .02)",
      "0 1px 2px 0 rgba(0, 0, 0, .03), 0 1px 6px -1px rgba(0, 0, 0, .02), 0 2px 4px 0 rgba(0, 0, 0, .02)",
    ],
  ])("%s is %s in light and %s in dark", (name, lightValue, darkValue) => {
    expect(light.get(name)).toBe(lightValue);
    expect(dark.get(name)).toBe(darkValue);
  });

  it("follows the ramp rules", () => {
    expect(ramp(dark, "neutral", 13)).toEqual(ramp(light, "neutral", 13).reverse());
    for (const theme of [light, dark]) {
      expect(ramp(theme, "information", 10)).toEqual(ramp(theme, "primary", 10));
      for (const color of colors) {
        const on = ramp(theme, `on-${color}`, 10);
        const low = theme === light ? "rgba(0, 0, 0, .88)" : "#ffffff";
        expect(on).toEqual([...Array<string>(5).fill(low), ...Array<string>(5).fill("#ffffff")]);
      }
    }
  });

  it.each([
    ["../theme-light.css", ".__theme-light__"],
    ["../theme-dark.css", ".__theme-dark__"],
  ])("%s drops every animation speed to 0 under reduced motion", (file, selector) => {
    const media = read(file).split("@media (prefers-reduced-motion: reduce)")[1] ?? "";
    const speeds = declarations(media.replace(/^\s*\{/, ""), `  ${selector}`);
    expect(Object.fromEntries(speeds)).toEqual({
      "--animation-speed-fast": "0s",
      "--animation-speed-medium": "0s",
      "--animation-speed-slow": "0s",
    });
  });
});

describe("global style sheet", () => {
  const importsOf = (sheet: string): string[] =>
    [...read(sheet).matchAll(/@import "([^"]+)";/g)].map((m) => m[1] ?? "");
  const imports = importsOf("../global.css");
  const layoutClasses = importsOf("../layout-classes.css");

  it("brings every part in, reset first and themes last", () => {
    expect(imports[0]).toBe("../css/reboot.css");
    expect(imports.slice(-2)).toEqual(["./theme-light.css", "./theme-dark.css"]);
    for (const module of [
      "application-shell",
      "layout-tokens",
      "noise",
      "disable-animations",
      "material-icons",
      "roboto",
    ])
      expect(imports).toContain(`../css/${module}.css`);
  });

  it("leaves the forms' grid and utilities to a sheet of their own, which the first screen does without", () => {
    expect(layoutClasses).toEqual([
      "bootstrap/dist/css/bootstrap-grid.css",
      "bootstrap/dist/css/bootstrap-utilities.css",
    ]);
    expect(imports.filter((path) => path.startsWith("bootstrap/"))).toEqual([]);
  });

  it("refers only to files that exist in the tree or in installed packages", () => {
    for (const file of [...imports, ...layoutClasses].map((path) =>
      path.startsWith(".") ? resolve(here, "..", path) : require.resolve(path),
    )) {
      const css = readFileSync(file, "utf8");
      for (const [, url = ""] of css.matchAll(/url\("([^"]+)"\)/g)) {
        const target = url.startsWith(".") ? resolve(dirname(file), url) : require.resolve(url);
        expect(existsSync(target), `${url} in ${file}`).toBe(true);
      }
    }
  });

  it("loads Roboto in the six weights with a WOFF fall-back", () => {
    const roboto = read("../../css/roboto.css");
    const weights = [...roboto.matchAll(/font-weight: (\d+);/g)].map((m) => Number(m[1]));
    expect(weights).toEqual([100, 300, 400, 500, 700, 900]);
    expect(roboto.match(/font-display: block;/g)).toHaveLength(6);
    expect(
      roboto.match(/\.woff2"\) format\("woff2"\),\s+url\("[^"]+\.woff"\) format\("woff"\)/g),
    ).toHaveLength(6);
  });

  it("sets the layout tokens on the root element", () => {
    const tokens = declarations(read("../../css/layout-tokens.css"), ":root");
    expect(tokens.get("--app-sidebar-width")).toBe("3rem");
    expect(tokens.get("--app-header-height")).toBe("3.5rem");
    expect(tokens.get("--app-body-sticky-left")).toBe("var(--app-body-absolute-left)");
    expect(tokens.get("--app-body-full-width-size")).toBe(
      "calc( 100vw - var(--app-sidebar-width) - var(--app-body-padding-left) - var(--app-body-padding-right) )",
    );
  });
});

/** Files under the interface's source folders whose names end with one of the endings. */
function sourceFiles(...endings: string[]): string[] {
  const root = resolve(here, "../../../..");
  return ["libraries", "src"].flatMap((folder) =>
    readdirSync(join(root, folder), { recursive: true, encoding: "utf8" })
      .filter((path) => !path.includes("node_modules") && endings.some((ending) => path.endsWith(ending)))
      .map((path) => join(root, folder, path)),
  );
}

describe("style modules", () => {
  const root = resolve(here, "../../../..");
  const modules = sourceFiles(".module.css");
  // Properties a component sets on its own elements, from its style module or its code.
  const declaredByCss = new Set(
    [...modules, resolve(here, "../../css/layout-tokens.css")].flatMap((file) =>
      [...read(file).matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]),
    ),
  );
  const setByCode = new Set(
    sourceFiles(".ts", ".tsx")
      .filter((file) => !file.includes("__tests__"))
      .flatMap((file) => [...read(file).matchAll(/["'`](--[\w-]+)["'`]/g)].map((m) => m[1])),
  );
  const themeNames = new Set(customNames(light).filter((name) => dark.has(name)));
  const reads = modules.flatMap((file) =>
    [...read(file).matchAll(/var\((--[\w-]+)\s*(,[^)]*)?\)/g)].map((m) => ({
      where: relative(root, file),
      name: m[1] ?? "",
      fallback: m[2],
    })),
  );

  it("read only properties that both themes define, or that the toolkit sets itself", () => {
    expect(reads.map(({ where }) => where)).toContain(
      "libraries/plinthkit/components/inputs/TextInput.module.css",
    );
    const undefinedReads = reads.filter(({ name, fallback }) => {
      if (themeNames.has(name)) return false;
      // Colors, shadows, speeds and scrollbar colors are the theme's; the scrollbar size is a layout token.
      if (/^--(palette|box-shadow|animation|scrollbar-(track|thumb))/.test(name)) return true;
      if (declaredByCss.has(name) || setByCode.has(name)) return false;
      // The toolkit's public knobs, which callers may set, come with a default.
      return !(name.startsWith("--plinthkit-") && fallback !== undefined);
    });
    expect(undefinedReads.map(({ where, name }) => `${where} ${name}`)).toEqual([]);
  });
});
