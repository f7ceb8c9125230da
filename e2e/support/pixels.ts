import type { Page } from "playwright-core";

export type Rgba = readonly [number, number, number, number];

/**
 * The colors of a PNG screenshot at the given points, read by the browser itself (a canvas of a blank
 * page), so that the tests need no image library.
 */
export async function readPixels(
  page: Page,
  png: Buffer,
  points: readonly (readonly [number, number])[],
): Promise<Rgba[]> {
  const reader = await page.context().newPage();
  try {
    return await reader.evaluate(
      async ({ data, at }) => {
        const image = new Image();
        image.src = `data:image/png;base64,${data}`;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const context = canvas.getContext("2d");
        if (!context) throw new Error("no 2d canvas");
        context.drawImage(image, 0, 0);
        return at.map(([x, y]) => {
          const [r = 0, g = 0, b = 0, a = 0] = context.getImageData(Math.round(x), Math.round(y), 1, 1).data;
          return [r, g, b, a] as const;
        });
      },
      { data: png.toString("base64"), at: points.map(([x, y]) => [x, y] as [number, number]) },
    );
  } finally {
    await reader.close();
  }
}

/** Whether two colors are the same within a tolerance per channel (anti-aliasing, color profiles). */
export const sameColor = (a: Rgba, b: Rgba, tolerance = 6): boolean =>
  a.every((channel, i) => Math.abs(channel - (b[i] ?? 0)) <= tolerance);
