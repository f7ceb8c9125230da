// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { focusNextElement, isVisibleFocusable, tabbableElements } from "../focus-navigation";

afterEach(() => {
  document.body.innerHTML = "";
});

const ids = (elements: Element[]) => elements.map((el) => el.id);

describe("isVisibleFocusable", () => {
  it.each([
    ['<button id="t">x</button>', true],
    ['<button id="t" disabled>x</button>', false],
    ['<fieldset disabled><input id="t"></fieldset>', false],
    ['<div hidden><input id="t"></div>', false],
    ['<div inert><input id="t"></div>', false],
    ['<input id="t" type="hidden">', false],
    ['<div style="display: none"><input id="t"></div>', false],
    ['<div style="visibility: hidden"><a id="t" href="#">x</a></div>', false],
  ])("%s → %s", (html, expected) => {
    document.body.innerHTML = html;
    expect(isVisibleFocusable(document.getElementById("t") as Element)).toBe(expected);
  });
});

describe("tabbableElements", () => {
  it("orders positive tab indices first, then document order", () => {
    document.body.innerHTML = `
      <a id="link" href="#">a</a><a id="nohref">b</a>
      <input id="i0"><input id="hidden" type="hidden">
      <div id="t2" tabindex="2"></div><div id="neg" tabindex="-1"></div>
      <button id="b0"></button><div id="t1" tabindex="1"></div>
      <div id="edit" contenteditable="true"></div><div id="noedit" contenteditable="false"></div>
      <select id="s"></select><textarea id="ta"></textarea><details><summary id="sum">s</summary></details>`;
    expect(ids(tabbableElements(document.body))).toEqual([
      "t1",
      "t2",
      "link",
      "i0",
      "b0",
      "edit",
      "s",
      "ta",
      "sum",
    ]);
  });
});

describe("focusNextElement", () => {
  const fields = () => {
    document.body.innerHTML = '<input id="a"><button id="btn"></button><input id="b"><input id="c" disabled>';
    return (el: HTMLElement) => el.tagName !== "BUTTON";
  };

  it.each([
    ["a", true, "b"],
    ["b", true, "a"],
    ["b", false, "b"],
    ["btn", false, "a"],
  ])("from %s with wrap %s goes to %s", (from, wrap, to) => {
    const skipButtons = fields();
    document.getElementById(from)?.focus();
    focusNextElement(skipButtons, wrap);
    expect(document.activeElement?.id).toBe(to);
  });
});
