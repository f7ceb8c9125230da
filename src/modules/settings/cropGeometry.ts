/** The cropper's circle, in CSS pixels. */
export const CROP_VIEWPORT = 288;
/** The side of the saved picture, in pixels. */
export const CROP_OUTPUT = 512;
export const MIN_ZOOM = 1;
export const MAX_ZOOM = 3;

export interface CropSize {
  readonly width: number;
  readonly height: number;
}

export interface CropOffset {
  readonly x: number;
  readonly y: number;
}

export interface CropLayout {
  /** Image pixels to CSS pixels. */
  readonly scale: number;
  readonly width: number;
  readonly height: number;
  readonly left: number;
  readonly top: number;
}

export interface CropRectangle {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

/** The scale at which the image just covers the circle's square. */
export const coverScale = (natural: CropSize): number =>
  Math.max(CROP_VIEWPORT / natural.width, CROP_VIEWPORT / natural.height);

/** The displayed size of the image at a zoom. */
export function displayedSize(natural: CropSize, zoom: number): CropSize & { readonly scale: number } {
  const scale = coverScale(natural) * zoom;
  return { scale, width: natural.width * scale, height: natural.height * scale };
}

const clampAxis = (value: number, length: number): number => {
  const play = Math.max(0, (length - CROP_VIEWPORT) / 2);
  return Math.min(play, Math.max(-play, value));
};

/** The offset moved back so that the image still covers the circle's square. */
export function clampOffset(natural: CropSize, zoom: number, offset: CropOffset): CropOffset {
  const size = displayedSize(natural, zoom);
  return { x: clampAxis(offset.x, size.width), y: clampAxis(offset.y, size.height) };
}

/** Where the image stands inside the viewport. */
export function cropLayout(natural: CropSize, zoom: number, offset: CropOffset): CropLayout {
  const size = displayedSize(natural, zoom);
  return {
    scale: size.scale,
    width: size.width,
    height: size.height,
    left: (CROP_VIEWPORT - size.width) / 2 + offset.x,
    top: (CROP_VIEWPORT - size.height) / 2 + offset.y,
  };
}

/** The part of the image, in image pixels, that the viewport shows. */
export function cropSource(natural: CropSize, layout: CropLayout): CropRectangle {
  const x = Math.max(0, -layout.left / layout.scale);
  const y = Math.max(0, -layout.top / layout.scale);
  return {
    x,
    y,
    width: Math.min(natural.width - x, CROP_VIEWPORT / layout.scale),
    height: Math.min(natural.height - y, CROP_VIEWPORT / layout.scale),
  };
}
