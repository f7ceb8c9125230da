// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { sidebarTargetWidth } from "../sidebar-width";

function button(icon: number, texts: { natural: number; max?: string }[]): HTMLElement {
  const element = document.createElement("button");
  element.style.columnGap = "8px";
  element.style.paddingLeft = "4px";
  element.style.paddingRight = "4px";
  const iconElement = document.createElement("span");
  iconElement.getBoundingClientRect = () => ({ width: icon }) as DOMRect;
  const copy = document.createElement("span");
  copy.className = "copy";
  for (const text of texts) {
    const line = document.createElement("span");
    if (text.max) line.style.maxWidth = text.max;
    Object.defineProperty(line, "scrollWidth", { value: text.natural });
    copy.append(line);
  }
  element.append(iconElement, copy);
  return element;
}

describe("sidebarTargetWidth", () => {
  it("takes the widest button: children, gaps and padding, the copy at its widest text", () => {
    const narrow = button(32, [{ natural: 50 }]);
    const footer = button(32, [{ natural: 60 }, { natural: 120.4 }]);
    // 32 + 120.4 + 8 + 4 + 4, rounded up
    expect(sidebarTargetWidth([narrow, footer], "copy")).toBe(169);
  });

  it("caps a text at its maximum width", () => {
    expect(sidebarTargetWidth([button(32, [{ natural: 900, max: "288px" }])], "copy")).toBe(336);
  });
});
