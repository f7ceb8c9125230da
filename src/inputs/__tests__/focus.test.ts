// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { focusNext } from "../focus";

describe("focusNext", () => {
  it("moves to the next field and stays on the last one", () => {
    document.body.innerHTML = '<input id="a"><button id="save"></button><input id="b">';
    const skipButtons = (el: HTMLElement) => el.tagName !== "BUTTON";
    document.getElementById("a")?.focus();
    focusNext(skipButtons);
    expect(document.activeElement?.id).toBe("b");
    focusNext(skipButtons);
    expect(document.activeElement?.id).toBe("b");
  });
});
