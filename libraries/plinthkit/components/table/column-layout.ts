import type { ColumnDisplayProps } from "./table-column";

const WIDTH_TEXT = /^(\d+(?:\.\d+)?|\.\d+)(px|rem)$/;

function widthPx(text: string, property: "width" | "minWidth", remPx: number): number {
  const match = WIDTH_TEXT.exec(text);
  if (!match) throw new RangeError(`Table ${property} must be a non-negative px or rem value.`);
  const value = Number(match[1]);
  return Math.round((match[2] === "rem" ? value * remPx : value) * 1000) / 1000;
}

export interface ColumnTemplate {
  readonly tracks: readonly string[];
  readonly text: string;
  /** Sum of fixed widths and flexible minimums. */
  readonly minWidthPx: number;
}

/** One grid track per display entry: hidden 0px, fixed widths in px, flexible shares as minmax(min, w fr). */
export function columnTemplate(display: readonly ColumnDisplayProps[], remPx: number): ColumnTemplate {
  let minWidthPx = 0;
  const tracks = display.map((entry) => {
    if (entry.hidden) return "0px";
    const width = entry.width ?? 1;
    if (typeof width === "string") {
      const px = widthPx(width, "width", remPx);
      minWidthPx += px;
      return `${px}px`;
    }
    if (!Number.isFinite(width) || width <= 0)
      throw new RangeError("Table flex width must be a positive number.");
    const minimum = widthPx(entry.minWidth ?? "0px", "minWidth", remPx);
    minWidthPx += minimum;
    return `minmax(${minimum}px, ${width}fr)`;
  });
  return Object.freeze({ tracks, text: tracks.join(" ") || "none", minWidthPx });
}

let sheet: CSSStyleSheet | undefined;
let counter = 0;
const pool: LayoutRule[] = [];

export interface LayoutRule {
  readonly className: string;
  set(template: string): void;
  release(): void;
}

function styleSheet(): CSSStyleSheet {
  if (sheet && sheet.ownerNode?.isConnected) return sheet;
  const element = document.createElement("style");
  element.dataset.plinthkitTableLayout = "";
  document.head.append(element);
  sheet = element.sheet ?? undefined;
  if (!sheet) throw new Error("Table layout style sheet is not available");
  return sheet;
}

/** A grid-template rule from the shared pool; released rules are reset and reused. */
export function acquireLayoutRule(): LayoutRule {
  const pooled = pool.pop();
  if (pooled) return pooled;
  const className = `plinthkit-table-layout-${++counter}`;
  const target = styleSheet();
  const ruleIndex = target.insertRule(
    `.${className} { grid-template-columns: none; }`,
    target.cssRules.length,
  );
  const rule = target.cssRules[ruleIndex] as CSSStyleRule;
  let current = "none";
  const layout: LayoutRule = Object.freeze({
    className,
    set(template: string) {
      if (template === current) return;
      current = template;
      rule.style.setProperty("grid-template-columns", template);
    },
    release() {
      layout.set("none");
      pool.push(layout);
    },
  });
  return layout;
}
