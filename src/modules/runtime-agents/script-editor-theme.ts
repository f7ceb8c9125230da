// The script editor's colours, taken from the page's palette so that the editor follows the light and
// dark themes of the rest of the application.

export const THEME_NAME = "vantrel";
export const DARK_BODY_CLASS = "__theme-dark__";

/** What the theme needs of the code editor. */
export interface ThemeTarget {
  defineTheme(
    name: string,
    theme: {
      base: "vs" | "vs-dark";
      inherit: boolean;
      rules: { token: string; foreground: string }[];
      colors: Record<string, string>;
    },
  ): void;
  setTheme(name: string): void;
}

/** A colour as "#rrggbbaa", painted on a 1-by-1 canvas; "" when nothing can paint it. */
export type Painter = (colour: string) => string;

const hex2 = (n: number): string => n.toString(16).padStart(2, "0");

/** Paints CSS colour texts to their exact bytes on a canvas of one pixel. */
export function canvasPainter(): Painter {
  const canvas = document.createElement("canvas");
  canvas.width = 1;
  canvas.height = 1;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  return (colour) => {
    if (!context || colour.trim() === "") return "";
    context.clearRect(0, 0, 1, 1);
    context.fillStyle = "#00000000";
    context.fillStyle = colour;
    context.fillRect(0, 0, 1, 1);
    const [r = 0, g = 0, b = 0, a = 0] = context.getImageData(0, 0, 1, 1).data;
    return `#${hex2(r)}${hex2(g)}${hex2(b)}${hex2(a)}`;
  };
}

const COLOURS: readonly (readonly [string, readonly string[]])[] = [
  ["--palette-background-c1", ["editor.background", "editorGutter.background", "input.background"]],
  [
    "--palette-text",
    [
      "editor.foreground",
      "editorLineNumber.activeForeground",
      "editorWidget.foreground",
      "editorHoverWidget.foreground",
      "editorSuggestWidget.foreground",
      "input.foreground",
    ],
  ],
  ["--palette-secondary-text", ["editorLineNumber.foreground"]],
  ["--palette-primary-c6", ["editorCursor.foreground", "focusBorder"]],
  [
    "--palette-border-light",
    [
      "editor.lineHighlightBorder",
      "editorWidget.border",
      "editorHoverWidget.border",
      "editorSuggestWidget.border",
      "input.border",
    ],
  ],
  ["--palette-primary-c2", ["editor.selectionBackground"]],
  ["--palette-background-c3", ["editor.inactiveSelectionBackground"]],
  [
    "--palette-background-elevated",
    ["editorWidget.background", "editorHoverWidget.background", "editorSuggestWidget.background"],
  ],
  ["--palette-primary-c1", ["editorSuggestWidget.selectedBackground"]],
  ["--palette-danger-c6", ["editorError.foreground"]],
  ["--palette-warning-c6", ["editorWarning.foreground"]],
  ["--palette-information-c6", ["editorInfo.foreground"]],
];

const RULES: readonly (readonly [string, string])[] = [
  ["", "--palette-text"],
  ["delimiter", "--palette-text"],
  ["comment", "--palette-secondary-text"],
  ["keyword", "--palette-primary-c6"],
  ["string", "--palette-success-c6"],
  ["number", "--palette-information-c6"],
];

export interface ScriptEditorTheme {
  readonly base: "vs" | "vs-dark";
  readonly colors: Record<string, string>;
  readonly rules: { token: string; foreground: string }[];
}

/** The theme from the palette variables that `read` gives, each painted by `paint`. */
export function themeFromPalette(
  read: (variable: string) => string,
  paint: Painter,
  dark: boolean,
): ScriptEditorTheme {
  const painted = new Map<string, string>();
  const colour = (variable: string): string => {
    let value = painted.get(variable);
    if (value === undefined) {
      value = paint(read(variable));
      painted.set(variable, value);
    }
    return value;
  };
  const colors: Record<string, string> = {};
  for (const [variable, keys] of COLOURS) {
    const value = colour(variable);
    if (value !== "") for (const key of keys) colors[key] = value;
  }
  const rules = RULES.flatMap(([token, variable]) => {
    const value = colour(variable);
    return value === "" ? [] : [{ token, foreground: value.slice(1, 7) }];
  });
  return { base: dark ? "vs-dark" : "vs", colors, rules };
}

let applied = "";
let painter: Painter | null = null;

/** Defines and applies the "vantrel" theme from the body's palette, only when it changed. */
export function applyScriptEditorTheme(target: ThemeTarget): void {
  const body = document.body;
  const style = getComputedStyle(body);
  painter ??= canvasPainter();
  const theme = themeFromPalette(
    (variable) => style.getPropertyValue(variable).trim(),
    painter,
    body.classList.contains(DARK_BODY_CLASS),
  );
  const key = JSON.stringify([theme.base, theme.colors, theme.rules]);
  if (key === applied) return;
  applied = key;
  target.defineTheme(THEME_NAME, {
    base: theme.base,
    inherit: false,
    rules: theme.rules,
    colors: theme.colors,
  });
  target.setTheme(THEME_NAME);
}

/** Forgets the last applied theme (for tests). */
export function resetAppliedTheme(): void {
  applied = "";
}
