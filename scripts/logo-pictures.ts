// The login card and the header draw the logo a few dozen pixels wide; the logo itself is 2048 pixels
// square, and decoding it and scaling it down on every paint holds up the first frame. The build makes
// the pictures at the sizes they are drawn (twice over for high-density screens) from the same picture,
// kept under node_modules/.cache by a hash of the picture and of this step, so a build makes them once.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import sharp from "sharp";
import type { Plugin } from "vite";

/** The picture every size is made from; the document's icon is the picture itself. */
export const LOGO_SOURCE = join("public", "assets", "logo-CiXoWrEL.png");

/**
 * How a picture's pixel is made from the square of source pixels it covers. "area": their average,
 * as the engine draws a picture at full quality (the card's). "centre": the four around the square's
 * centre, as the engine draws a scaled background at its quick quality, interpolating at the centre
 * (the header's, in the first frames); made so, the small picture shows exactly as the large one did.
 */
export type Sampling = "area" | "centre";

export const LOGO_PICTURES = Object.freeze({
  "card-64": { size: 64, sampling: "area" },
  "card-128": { size: 128, sampling: "area" },
  "header-32": { size: 32, sampling: "centre" },
  "header-64": { size: 64, sampling: "centre" },
} as const satisfies Record<string, { size: number; sampling: Sampling }>);
export type LogoPicture = keyof typeof LOGO_PICTURES;

/** The module name through which the code imports one picture. */
export const logoImport = (picture: LogoPicture): string => `vantrel-logo-${picture}.png`;

const CACHE = join("node_modules", ".cache", "vantrel-logo");

/** Decoded RGBA pixels of a square picture. */
interface Pixels {
  readonly data: Buffer;
  readonly side: number;
}

export async function decodeSquare(picture: Buffer): Promise<Pixels> {
  const { data, info } = await sharp(picture).ensureAlpha().raw().toBuffer({ resolveWithObject: true });
  if (info.width !== info.height)
    throw new Error(`the logo is ${info.width} by ${info.height} pixels, not square`);
  return { data, side: info.width };
}

/** The picture at `size` pixels square (alpha premultiplied while averaging: clear pixels bring no colour). */
export function samplePixels(source: Pixels, size: number, sampling: Sampling): Buffer {
  if (source.side % size !== 0) throw new Error(`${size} does not divide the logo's ${source.side} pixels`);
  const factor = source.side / size;
  const reach = sampling === "area" ? factor : 2;
  const start = sampling === "area" ? 0 : factor / 2 - 1;
  const out = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let red = 0;
      let green = 0;
      let blue = 0;
      let alpha = 0;
      for (let sy = y * factor + start; sy < y * factor + start + reach; sy++) {
        for (let sx = x * factor + start; sx < x * factor + start + reach; sx++) {
          const i = (sy * source.side + sx) * 4;
          const a = source.data[i + 3] ?? 0;
          red += (source.data[i] ?? 0) * a;
          green += (source.data[i + 1] ?? 0) * a;
          blue += (source.data[i + 2] ?? 0) * a;
          alpha += a;
        }
      }
      const o = (y * size + x) * 4;
      out[o] = alpha === 0 ? 0 : Math.round(red / alpha);
      out[o + 1] = alpha === 0 ? 0 : Math.round(green / alpha);
      out[o + 2] = alpha === 0 ? 0 : Math.round(blue / alpha);
      out[o + 3] = Math.round(alpha / (reach * reach));
    }
  }
  return out;
}

export async function encodePng(pixels: Buffer, size: number): Promise<Buffer> {
  return sharp(pixels, { raw: { width: size, height: size, channels: 4 } })
    .png({ compressionLevel: 9, adaptiveFiltering: true })
    .toBuffer();
}

/** Makes (or finds in the cache) every picture; answers the path of each. */
export async function buildLogoPictures(root: string): Promise<Record<LogoPicture, string>> {
  const source = readFileSync(join(root, LOGO_SOURCE));
  const key = createHash("sha256")
    .update(source)
    .update(readFileSync(fileURLToPath(import.meta.url)))
    .digest("hex")
    .slice(0, 16);
  const folder = join(root, CACHE);
  let decoded: Promise<Pixels> | undefined;
  const entries = await Promise.all(
    Object.entries(LOGO_PICTURES).map(async ([name, { size, sampling }]) => {
      const output = join(folder, `logo-${name}-${key}.png`);
      if (!existsSync(output)) {
        decoded ??= decodeSquare(source);
        const picture = await encodePng(samplePixels(await decoded, size, sampling), size);
        mkdirSync(folder, { recursive: true });
        writeFileSync(`${output}.partial`, picture);
        renameSync(`${output}.partial`, output);
      }
      return [name, output] as const;
    }),
  );
  return Object.fromEntries(entries) as Record<LogoPicture, string>;
}

/** Each picture's module name, resolved to its made file, which the bundler then emits as an asset. */
export async function logoAliases(root: string): Promise<{ find: string; replacement: string }[]> {
  const paths = await buildLogoPictures(root);
  return Object.keys(LOGO_PICTURES).map((name) => ({
    find: logoImport(name as LogoPicture),
    replacement: paths[name as LogoPicture],
  }));
}

export function logoPicturesPlugin(root: string): Plugin {
  return {
    name: "vantrel-logo-pictures",
    config: async () => ({ resolve: { alias: await logoAliases(root) } }),
  };
}
