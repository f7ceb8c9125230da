// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { pressKey } from "../../popups/__tests__/press-key";
import { resolveTabIndex, stepTab, type TabKey, type TabLabels } from "../tab-selection";
import { Tabs } from "../Tabs";

beforeAll(() => {
  stubResizeObserver();
  Element.prototype.scrollIntoView = () => undefined;
});
afterEach(cleanup);

const selectedName = (): string | null | undefined =>
  screen.getAllByRole("tab", { hidden: true }).find((tab) => tab.getAttribute("aria-selected") === "true")
    ?.textContent;

describe("tab selection", () => {
  const tabs: TabLabels = ["A", null, "C", "D", null];
  it.each<[number, TabKey, number]>([
    [0, "ArrowRight", 2],
    [0, "ArrowLeft", 3],
    [3, "ArrowRight", 0],
    [2, "ArrowLeft", 0],
    [2, "Home", 0],
    [0, "End", 3],
  ])("from %i, %s goes to %i", (from, key, expected) => {
    expect(stepTab(tabs, from, key)).toBe(expected);
  });

  it.each<[TabLabels, number, number]>([
    [tabs, 2, 2],
    [tabs, 1, 0],
    [tabs, 7, 0],
    [tabs, 1.5, 0],
    [[null, "B"], Number.NaN, 1],
    [[null, null], 1, 0],
    [[], 0, 0],
  ])("in %j, index %d resolves to %i", (list, index, expected) => {
    expect(resolveTabIndex(list, index)).toBe(expected);
  });

  it("finds nothing to step to when every tab is hidden", () => {
    expect(stepTab([null, null], 0, "ArrowRight")).toBe(-1);
  });
});

describe("Tabs", () => {
  it("selects on click and follows focus with the arrows, skipping hidden tabs", () => {
    const onChange = vi.fn();
    render(() => <Tabs tabs={["A", null, "C"]} onChange={onChange} />);
    const [a, hidden, c] = screen.getAllByRole("tab", { hidden: true });
    expect(hidden?.hidden).toBe(true);
    expect([a?.tabIndex, c?.tabIndex]).toEqual([0, -1]);
    a?.focus();
    expect(pressKey("ArrowRight")).toBe(false);
    expect(document.activeElement).toBe(c);
    expect(selectedName()).toBe("C");
    pressKey("ArrowLeft");
    expect(selectedName()).toBe("A");
    pressKey("ArrowLeft");
    expect(selectedName()).toBe("C");
    fireEvent.click(a as HTMLElement);
    expect(selectedName()).toBe("A");
    expect(onChange.mock.calls).toEqual([[2], [0], [2], [0]]);
  });

  it("shows the first visible tab when a controlled index points at a hidden one", () => {
    const [index, setIndex] = createSignal(0);
    const onChange = vi.fn();
    render(() => <Tabs tabs={[null, "B", "C"]} selectedIndex={index()} onChange={onChange} />);
    expect(selectedName()).toBe("B");
    fireEvent.click(screen.getByRole("tab", { name: "C" }));
    expect(onChange).toHaveBeenCalledWith(2);
    expect(selectedName()).toBe("B");
    setIndex(2);
    expect(selectedName()).toBe("C");
  });
});
