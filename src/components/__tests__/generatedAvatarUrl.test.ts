// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { avatarInitials, escapeXml, fnv1a, generatedAvatarUrl } from "../generatedAvatarUrl";

const PREFIX = "data:image/svg+xml,";
const svgOf = (url: string): Document => {
  expect(url.startsWith(PREFIX)).toBe(true);
  return new DOMParser().parseFromString(decodeURIComponent(url.slice(PREFIX.length)), "image/svg+xml");
};
const textOf = (url: string): string | null | undefined => svgOf(url).querySelector("text")?.textContent;

afterEach(() => document.body.removeAttribute("style"));

describe("avatar initials", () => {
  it.each([
    ["abc", "AB"],
    ["Ufficio Acquisti", "UA"],
    ["mario.rossi", "MR"],
    ["anna_maria-bianchi", "AB"],
    ["  luca   ", "LU"],
    ["x", "X"],
    ["ß", "SS"],
    ["élodie dupont", "ÉD"],
    ["...", "?"],
    ["😀😃 z", "😀Z"],
  ])("%s gives %s", (name, initials) => {
    expect(avatarInitials(name.trim())).toBe(initials);
  });
});

describe("FNV-1a of the lower-cased name", () => {
  it.each([
    ["abc", 440920331],
    ["ufficio acquisti", 3516351909],
    ["", 2166136261],
  ])("%s hashes to %d", (text, hash) => {
    expect(fnv1a(text)).toBe(hash);
  });

  it("reads code points, not UTF-16 units", () => {
    // One code point above U+FFFF is one step of the hash.
    const single = Math.imul(2166136261 ^ 0x1f600, 16777619) >>> 0;
    expect(fnv1a("😀")).toBe(single);
  });
});

describe("generatedAvatarUrl", () => {
  const palette = (index: string, name: string): void => {
    document.body.style.setProperty(`--palette-${name}-c3`, `#${index}03`);
    document.body.style.setProperty(`--palette-${name}-c5`, `#${index}05`);
    document.body.style.setProperty(`--palette-on-${name}-c5`, `#${index}0f`);
  };

  it.each([
    ["abc", "AB", "1"],
    ["Ufficio Acquisti", "UA", "4"],
    ["ufficio acquisti", "UA", "4"],
  ])("draws %s with %s in the colours of palette %s", (name, initials, index) => {
    ["primary", "information", "success", "warning", "danger"].forEach((area, i) => palette(String(i), area));
    const svg = svgOf(generatedAvatarUrl(name));
    expect(svg.querySelector("text")?.textContent).toBe(initials);
    const stops = [...svg.querySelectorAll("stop")].map((stop) => stop.getAttribute("stop-color"));
    expect(stops).toEqual([`#${index}03`, `#${index}05`]);
    expect(svg.querySelector("text")?.getAttribute("fill")).toBe(`#${index}0f`);
  });

  it("lays out the gradient circle and the centred text", () => {
    const svg = svgOf(generatedAvatarUrl("abc"));
    expect(svg.documentElement.getAttribute("viewBox")).toBe("0 0 128 128");
    const gradient = svg.querySelector("linearGradient");
    expect(["id", "x1", "y1", "x2", "y2", "gradientUnits"].map((a) => gradient?.getAttribute(a))).toEqual([
      "g",
      "18",
      "10",
      "110",
      "118",
      "userSpaceOnUse",
    ]);
    const circle = svg.querySelector("circle");
    expect(["cx", "cy", "r", "fill"].map((a) => circle?.getAttribute(a))).toEqual([
      "64",
      "64",
      "64",
      "url(#g)",
    ]);
    const text = svg.querySelector("text");
    expect(
      [
        "x",
        "y",
        "font-family",
        "font-size",
        "font-weight",
        "letter-spacing",
        "text-anchor",
        "dominant-baseline",
      ].map((a) => text?.getAttribute(a)),
    ).toEqual(["64", "66", "Roboto,Arial,sans-serif", "45", "650", "-1", "middle", "middle"]);
  });

  it.each([[undefined], [null], [""], ["   "]])("shows ? for %j", (name) => {
    expect(textOf(generatedAvatarUrl(name))).toBe("?");
    expect(generatedAvatarUrl(name)).toBe(generatedAvatarUrl("?"));
  });

  it.each([
    ["& co", "&amp;C"],
    ["<b> x", "&lt;X"],
    ["'a' \"b\"", "&apos;&quot;"],
  ])("escapes the XML characters of %s", (name, escaped) => {
    const url = generatedAvatarUrl(name);
    const source = decodeURIComponent(url.slice(PREFIX.length));
    expect(source).toContain(`>${escaped}</text>`);
    expect(svgOf(url).querySelector("parsererror")).toBeNull();
    expect(textOf(url)).toBe(
      escaped
        .replaceAll("&amp;", "&")
        .replaceAll("&lt;", "<")
        .replaceAll("&apos;", "'")
        .replaceAll("&quot;", '"'),
    );
  });

  it("percent-encodes the whole document", () => {
    const body = generatedAvatarUrl("a b").slice(PREFIX.length);
    expect(body).not.toMatch(/[<>"# ]/);
  });

  it("escapes theme values that would break the document", () => {
    document.body.style.setProperty("--palette-information-c3", 'red"/><script/>');
    expect(escapeXml('red"/>')).toBe("red&quot;/&gt;");
    expect(svgOf(generatedAvatarUrl("abc")).querySelector("script")).toBeNull();
  });
});
