// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { generatedAvatarUrl } from "../generatedAvatarUrl";
import { BASE64_SLICE_BYTES, profileImageDataUrl } from "../profileImageDataUrl";

afterEach(() => vi.restoreAllMocks());

const bytes = (length: number): Uint8Array => Uint8Array.from({ length }, (_, i) => (i * 31 + 7) & 255);

describe("profileImageDataUrl", () => {
  it.each([[null], [undefined], [new Uint8Array(0)]])("gives the generated avatar for %j", (picture) => {
    expect(profileImageDataUrl(picture, "Mario Rossi")).toBe(generatedAvatarUrl("Mario Rossi"));
    expect(profileImageDataUrl(picture, null)).toBe(generatedAvatarUrl("?"));
  });

  it.each([
    1,
    2,
    3,
    BASE64_SLICE_BYTES - 1,
    BASE64_SLICE_BYTES,
    BASE64_SLICE_BYTES + 1,
    3 * BASE64_SLICE_BYTES + 5,
  ])("encodes %d bytes as standard Base64 through slices of at most 32,768 bytes", (length) => {
    const picture = bytes(length);
    const fromCharCode = vi.spyOn(String, "fromCharCode");
    const url = profileImageDataUrl(picture, "x");
    expect(url).toBe(`data:image/png;base64,${Buffer.from(picture).toString("base64")}`);
    const sizes = fromCharCode.mock.calls.map((call) => call.length);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(32_768);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(length);
  });

  it("encodes every byte value", () => {
    const picture = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(profileImageDataUrl(picture)).toBe(
      `data:image/png;base64,${Buffer.from(picture).toString("base64")}`,
    );
  });
});
