import { describe, expect, it } from "vitest";
import { SMALL_LOGO } from "../logo";

describe("the small logo", () => {
  // The header draws it 32 px wide: device pixels are one to one at the normal density, and the
  // larger picture serves every higher one.
  it.each([
    [1, /\/logo-header-32-[0-9a-f]+\.png$/],
    [1.25, /\/logo-header-64-[0-9a-f]+\.png$/],
    [2, /\/logo-header-64-[0-9a-f]+\.png$/],
  ])("picks the header's picture for a density of %s", (ratio, picture) => {
    expect(SMALL_LOGO.header(ratio)).toMatch(picture);
  });
});
