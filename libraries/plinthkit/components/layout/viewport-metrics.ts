/** The window's size and the visual viewport's offsets, in non-negative finite CSS pixels. */
export interface ViewportMetrics {
  readonly width: number;
  readonly height: number;
  readonly layoutHeight: number;
  readonly visualTop: number;
  readonly visualBottom: number;
  readonly keyboardVisible: boolean;
  readonly safeArea?: SafeAreaInsets;
}

export interface SafeAreaInsets {
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
  readonly left: number;
}

/** What measuring needs of the window. */
export interface ViewportSource {
  readonly innerWidth: number;
  readonly innerHeight: number;
  readonly visualViewport?: { readonly height: number; readonly offsetTop: number } | null;
}

/** A soft keyboard takes more than this many px off the visual viewport. */
export const KEYBOARD_THRESHOLD = 100;
export const DEFAULT_TABLET_MIN_SIZE = 600;

const METRIC_NAMES = ["width", "height", "layoutHeight", "visualTop", "visualBottom"] as const;
const SIDES = ["top", "right", "bottom", "left"] as const;

const valid = (value: number): boolean => Number.isFinite(value) && value >= 0;

/** Throws a RangeError naming the first metric or inset that is negative or not finite. */
export function validateViewportMetrics(metrics: ViewportMetrics): ViewportMetrics {
  for (const name of METRIC_NAMES)
    if (!valid(metrics[name])) throw new RangeError(`Invalid viewport ${name}`);
  if (metrics.safeArea)
    for (const side of SIDES)
      if (!valid(metrics.safeArea[side])) throw new RangeError(`Invalid safe area ${side}`);
  return metrics;
}

export function measureViewport(source: ViewportSource): ViewportMetrics {
  const height = source.innerHeight;
  const visualHeight = source.visualViewport?.height ?? height;
  const visualTop = Math.max(0, source.visualViewport?.offsetTop ?? 0);
  const hidden = height - visualHeight - visualTop;
  return validateViewportMetrics({
    width: source.innerWidth,
    height,
    layoutHeight: height,
    visualTop,
    visualBottom: Math.max(0, hidden),
    keyboardVisible: hidden > KEYBOARD_THRESHOLD,
  });
}

export function isTablet(mode: "desktop" | "mobile", metrics: ViewportMetrics, minSize: number): boolean {
  return mode === "mobile" && Math.min(metrics.width, metrics.layoutHeight) >= minSize;
}

/** The safe-area and visual-viewport custom properties for a container. */
export function safeAreaStyle(metrics: ViewportMetrics): Record<string, string> {
  const style: Record<string, string> = {
    "--plinthkit-visual-viewport-top": `${metrics.visualTop}px`,
    "--plinthkit-visual-viewport-bottom": `${metrics.visualBottom}px`,
  };
  const area = metrics.safeArea;
  if (area) {
    style["--plinthkit-safe-area-top"] = `${area.top}px`;
    style["--plinthkit-safe-area-right"] = `${area.right}px`;
    // The keyboard covers the bottom inset while it is up.
    style["--plinthkit-safe-area-bottom"] = metrics.keyboardVisible ? "0px" : `${area.bottom}px`;
    style["--plinthkit-safe-area-left"] = `${area.left}px`;
  }
  return style;
}
