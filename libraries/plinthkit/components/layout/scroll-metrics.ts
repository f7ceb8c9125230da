/** The sizes behind the custom scrollbars: when a bar is needed, how long its thumb is and how far it moves. */

/** A thumb never gets shorter than this, in px, however long the content. */
export const MIN_THUMB_SIZE = 28;
/** Arrow keys on a track scroll by this many px. */
export const ARROW_STEP = 40;
/** Page keys scroll by this share of the visible length. */
export const PAGE_STEP = 0.9;
/** Differences up to this many px are rounding, not overflow. */
const TOLERANCE = 1;
/** The numbers of one axis, as laid out last. */
export interface AxisMetrics {
  page: number;
  total: number;
  maximum: number;
  size: number;
  travel: number;
  visible: boolean;
}

/** Thumb size, travel and bounds of one axis: a pure function so that the numbers can be checked alone. */
export function axisMetrics(page: number, total: number, track: number, needed: boolean): AxisMetrics {
  const maximum = Math.max(0, total - page);
  const size = total > 0 ? Math.min(track, Math.max(MIN_THUMB_SIZE, (track * page) / total)) : track;
  return { page, total, maximum, size, travel: track - size, visible: needed && page > 0 && track > 0 };
}

/** Whether each bar is needed, given the sizes with no bar shown and each bar's thickness. */
export function neededBars(input: {
  clientWidth: number;
  clientHeight: number;
  scrollWidth: number;
  scrollHeight: number;
  inlineGutter: number;
  blockGutter: number;
  verticalThickness: number;
  horizontalThickness: number;
  vertical: boolean;
  horizontal: boolean;
}): { vertical: boolean; horizontal: boolean } {
  const width = input.clientWidth + input.inlineGutter;
  const height = input.clientHeight + input.blockGutter;
  let vertical = input.vertical && input.scrollHeight > height + TOLERANCE;
  let horizontal = input.horizontal && input.scrollWidth > width + TOLERANCE;
  if (vertical && !horizontal && input.horizontal)
    horizontal = input.scrollWidth > width - input.verticalThickness + TOLERANCE;
  if (horizontal && !vertical && input.vertical)
    vertical = input.scrollHeight > height - input.horizontalThickness + TOLERANCE;
  return { vertical, horizontal };
}
