import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import sharp from "sharp";
import { describe, expect, it } from "vitest";
import {
  buildLogoPictures,
  decodeSquare,
  encodePng,
  LOGO_PICTURES,
  LOGO_SOURCE,
  logoImport,
  logoAliases,
  samplePixels,
  type Sampling,
} from "../logo-pictures";

const ROOT = fileURLToPath(new URL("../..", import.meta.url));

type Rgba = readonly [number, number, number, number];

/** A square picture whose pixel (x, y) is `colour(x, y)`. */
function square(side: number, colour: (x: number, y: number) => Rgba): { data: Buffer; side: number } {
  const data = Buffer.alloc(side * side * 4);
  for (let y = 0; y < side; y++) for (let x = 0; x < side; x++) data.set(colour(x, y), (y * side + x) * 4);
  return { data, side };
}

const pixel = (data: Buffer, side: number, x: number, y: number): number[] => [
  ...data.subarray((y * side + x) * 4, (y * side + x) * 4 + 4),
];

describe("samplePixels", () => {
  // 8 pixels square, made 2 square: each made pixel covers a 4 by 4 square, whose centre is the
  // 2 by 2 square at (1..2, 1..2) inside it.
  const centreRed = square(8, (x, y) =>
    x % 4 >= 1 && x % 4 <= 2 && y % 4 >= 1 && y % 4 <= 2 ? [255, 0, 0, 255] : [0, 0, 255, 255],
  );
  const halfClear = square(8, (x) => (x % 2 === 0 ? [0, 255, 0, 255] : [255, 0, 0, 0]));
  const ramp = square(8, (x, y) => [x * 32, y * 32, 0, 255]);

  it.each<[string, { data: Buffer; side: number }, Sampling, number[]]>([
    ["area: the average of the covered square", centreRed, "area", [64, 0, 191, 255]],
    ["centre: the four pixels around the square's centre", centreRed, "centre", [255, 0, 0, 255]],
    // The clear pixels' red must not tint the green: colours are averaged weighted by their alpha.
    ["area: clear pixels bring no colour, only their clearness", halfClear, "area", [0, 255, 0, 128]],
    ["centre: clear pixels bring no colour either", halfClear, "centre", [0, 255, 0, 128]],
    ["area of a ramp: its middle", ramp, "area", [48, 48, 0, 255]],
    ["centre of a ramp: its middle too", ramp, "centre", [48, 48, 0, 255]],
  ])("%s", (_case, source, sampling, firstPixel) => {
    const made = samplePixels(source, 2, sampling);
    expect(made.length).toBe(2 * 2 * 4);
    expect(pixel(made, 2, 0, 0)).toEqual(firstPixel);
  });

  it("places every made pixel over its own square", () => {
    const made = samplePixels(ramp, 4, "area");
    expect([0, 1, 2, 3].map((x) => pixel(made, 4, x, 3)[0])).toEqual([16, 80, 144, 208]);
    expect([0, 1, 2, 3].map((y) => pixel(made, 4, 2, y)[1])).toEqual([16, 80, 144, 208]);
  });

  it("gives a fully clear square a clear pixel", () => {
    const clear = square(4, () => [200, 100, 50, 0]);
    expect(pixel(samplePixels(clear, 1, "area"), 1, 0, 0)).toEqual([0, 0, 0, 0]);
  });

  it("refuses a size that does not divide the picture", () => {
    expect(() => samplePixels(ramp, 3, "area")).toThrow("3 does not divide the logo's 8 pixels");
  });
});

describe("decodeSquare and encodePng", () => {
  it("round-trips the pixels through a PNG", async () => {
    const source = square(4, (x, y) => [x * 60, y * 60, 30, 255 - x * 10]);
    const decoded = await decodeSquare(await encodePng(source.data, 4));
    expect(decoded.side).toBe(4);
    expect(decoded.data.equals(source.data)).toBe(true);
  });

  it("refuses a picture that is not square", async () => {
    const wide = await sharp({ create: { width: 4, height: 2, channels: 4, background: "#000" } })
      .png()
      .toBuffer();
    await expect(decodeSquare(wide)).rejects.toThrow("the logo is 4 by 2 pixels, not square");
  });
});

describe("the logo's pictures", () => {
  it("are made from the logo at their sizes, and found in the cache the next time", async () => {
    const paths = await buildLogoPictures(ROOT);
    const source = await decodeSquare(readFileSync(join(ROOT, LOGO_SOURCE)));
    for (const [name, { size, sampling }] of Object.entries(LOGO_PICTURES)) {
      const path = paths[name as keyof typeof LOGO_PICTURES];
      const made = await decodeSquare(readFileSync(path));
      expect(made.side, name).toBe(size);
      expect(made.data.equals(samplePixels(source, size, sampling)), name).toBe(true);
    }
    const written = Object.values(paths).map((path) => statSync(path).mtimeMs);
    const again = await buildLogoPictures(ROOT);
    expect(again).toEqual(paths);
    expect(Object.values(again).map((path) => statSync(path).mtimeMs)).toEqual(written);
  });

  it("are what the interface's imports of them resolve to", async () => {
    const aliases = await logoAliases(ROOT);
    expect(aliases.map((alias) => alias.find).sort()).toEqual(
      Object.keys(LOGO_PICTURES)
        .map((name) => logoImport(name as keyof typeof LOGO_PICTURES))
        .sort(),
    );
    for (const alias of aliases) expect(existsSync(alias.replacement), alias.find).toBe(true);
    const sources = readFileSync(join(ROOT, "src", "assets", "logo.ts"), "utf8");
    for (const alias of aliases) expect(sources).toContain(`"${alias.find}"`);
  });
});
