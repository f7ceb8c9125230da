const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";
const DURATION = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)(ms|s)?$/i;

/** Parses a CSS time ("0.3s", "150ms", "150"); unreadable or negative values give 0. */
export function parseDuration(text: string): number {
  const match = DURATION.exec(text.trim());
  if (!match) return 0;
  const amount = Number(match[1]);
  // Rounded to the microsecond so that ".15s" is 150 and not 150.00000000000003.
  const ms = match[2]?.toLowerCase() === "s" ? Math.round(amount * 1e6) / 1e3 : amount;
  return Number.isFinite(ms) && ms > 0 ? ms : 0;
}

/** A duration of the theme in milliseconds; 0 when the user prefers reduced motion. */
export function readAnimationSpeed(property: string, element: Element = document.body): number {
  if (globalThis.matchMedia?.(REDUCED_MOTION).matches) return 0;
  return parseDuration(getComputedStyle(element).getPropertyValue(property));
}

export const animationSpeedFast = (element?: Element): number =>
  readAnimationSpeed("--animation-speed-fast", element);

export const animationSpeedMedium = (element?: Element): number =>
  readAnimationSpeed("--animation-speed-medium", element);
