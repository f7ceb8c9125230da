// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import machinesNotSelected from "../macchinari-di-produzione-not-selected.svg?raw";
import machinesSelected from "../macchinari-di-produzione-selected.svg?raw";
import { sectionIcons, settingsIconUrl } from "../sectionIcons";

const PREFIX = "data:image/svg+xml,";
const parse = (text: string): Document => new DOMParser().parseFromString(text, "image/svg+xml");
const inline = (url: string): Document => {
  expect(url.startsWith(PREFIX)).toBe(true);
  return parse(decodeURIComponent(url.slice(PREFIX.length)));
};
const fills = (svg: Document): string[] =>
  [...svg.querySelectorAll("path")].map((p) => p.getAttribute("fill") ?? "");

describe("section icons", () => {
  const { macchinari, ...inlinePairs } = sectionIcons;

  it.each(Object.entries(inlinePairs))(
    "%s is a white and a black shape on a 416-unit square",
    (_name, pair) => {
      const [selected, notSelected] = [inline(pair.selected), inline(pair.notSelected)];
      for (const svg of [selected, notSelected]) {
        expect(svg.querySelector("parsererror")).toBeNull();
        expect(svg.documentElement.getAttribute("viewBox")).toBe("0 0 416 416");
      }
      expect(fills(selected)).toEqual(["#ffffff"]);
      expect(fills(notSelected)).toEqual(["#000000"]);
      expect(selected.querySelector("path")?.getAttribute("d")).toBe(
        notSelected.querySelector("path")?.getAttribute("d"),
      );
    },
  );

  it("draws the machines from two files of the same shape", () => {
    expect(macchinari.selected).not.toBe(macchinari.notSelected);
    const selected = parse(machinesSelected);
    const notSelected = parse(machinesNotSelected);
    expect(fills(selected)).toEqual(["#ffffff"]);
    expect(fills(notSelected)).toEqual(["#000000"]);
    expect(selected.documentElement.getAttribute("viewBox")).toBe("0 0 416 416");
    expect(selected.querySelector("path")?.getAttribute("d")).toBe(
      notSelected.querySelector("path")?.getAttribute("d"),
    );
  });

  it("has a labelled blue gear on a 24-unit canvas for the account items", () => {
    const svg = inline(settingsIconUrl);
    expect(svg.querySelector("parsererror")).toBeNull();
    expect(svg.documentElement.getAttribute("viewBox")).toBe("0 0 24 24");
    expect(svg.documentElement.getAttribute("aria-label")).toBe("Impostazioni");
    expect(svg.querySelector("title")?.textContent).toBe("Impostazioni");
    expect(fills(svg)).toEqual(["#2563eb"]);
  });
});
