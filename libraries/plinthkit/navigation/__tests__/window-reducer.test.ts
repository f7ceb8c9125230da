import { describe, expect, it } from "vitest";
import {
  canGoBack,
  displayTitle,
  initialWindowState,
  windowReducer,
  type WindowState,
} from "../window-reducer";

// Windows are names; the title is the name up to the first digit ("Doc2" has the title "Doc").
const titleOf = (window: string): string => window.replace(/\d.*$/, "");

type Step =
  ["reset", ...string[]] | ["open", string] | ["show", string] | ["close", string, string?] | ["back"];

/** Replays a sequence the way the manager drives its reducer, counting a title when a window is first shown. */
function replay(steps: readonly Step[]): WindowState<string> {
  let state = initialWindowState<string>();
  let shown = new Set<string>();
  const markShown = (): void => {
    const current = state.current;
    if (current === undefined || shown.has(current)) return;
    shown.add(current);
    state = windowReducer(state, { type: "shown", window: current, title: titleOf(current) });
  };
  for (const step of steps) {
    if (step[0] === "reset") {
      shown = new Set();
      state = windowReducer(state, { type: "closing", windows: state.windows });
      state = windowReducer(state, { type: "reset", pages: step.slice(1) });
    } else if (step[0] === "open") {
      state = windowReducer(state, { type: "append", window: step[1] });
      state = windowReducer(state, { type: "select", window: step[1], history: true });
    } else if (step[0] === "show") {
      state = windowReducer(state, { type: "select", window: step[1], history: true });
    } else if (step[0] === "close") {
      state = windowReducer(state, { type: "closing", windows: [step[1]] });
      state = windowReducer(state, { type: "forget", window: step[1] });
      state = windowReducer(state, { type: "remove", window: step[1], replacement: step[2] });
    } else {
      state = windowReducer(state, { type: "back" });
    }
    markShown();
  }
  return state;
}

const titles = (state: WindowState<string>): string[] =>
  state.windows.map((window) => displayTitle(state, window, titleOf(window)));

describe("window reducer sequences", () => {
  it.each<[string, Step[], string[], string | undefined]>([
    ["reset shows the first section page", [["reset", "Home1", "Orders1"]], ["Home", "Orders"], "Home1"],
    [
      "same definition twice is numbered once both were shown",
      [
        ["reset", "Home1"],
        ["open", "Doc1"],
        ["open", "Doc2"],
      ],
      ["Home", "Doc (1)", "Doc (2)"],
      "Doc2",
    ],
    [
      "a closed window's number is not given again",
      [
        ["reset", "Home1"],
        ["open", "Doc1"],
        ["open", "Doc2"],
        ["close", "Doc1"],
        ["open", "Doc3"],
      ],
      ["Home", "Doc (2)", "Doc (3)"],
      "Doc3",
    ],
    [
      "an opened window that was never shown has no number",
      [
        ["reset", "Home1", "Doc9"],
        ["open", "Doc1"],
      ],
      ["Home", "Doc", "Doc"],
      "Doc1",
    ],
    [
      "closing the shown further window shows the most recently used one",
      [
        ["reset", "Home1", "Orders1"],
        ["show", "Orders1"],
        ["open", "Doc1"],
        ["show", "Home1"],
        ["open", "Note1"],
        ["show", "Orders1"],
        ["show", "Note1"],
        ["close", "Note1"],
      ],
      ["Home", "Orders", "Doc"],
      "Orders1",
    ],
    [
      "closing a shown section window replaces it in place",
      [
        ["reset", "Home1", "Orders1"],
        ["open", "Doc1"],
        ["show", "Orders1"],
        ["close", "Orders1", "Orders2"],
      ],
      ["Home", "Orders", "Doc"],
      "Doc1",
    ],
    [
      "closing a hidden window keeps the current one",
      [
        ["reset", "Home1"],
        ["open", "Doc1"],
        ["open", "Note1"],
        ["close", "Doc1"],
      ],
      ["Home", "Note"],
      "Note1",
    ],
    [
      "closing the last window leaves nothing shown",
      [
        ["reset", "Home1"],
        ["close", "Home1", "Home2"],
      ],
      ["Home"],
      undefined,
    ],
    [
      "back goes to the previous window that is still open",
      [["reset", "Home1"], ["open", "Doc1"], ["open", "Note1"], ["close", "Doc1"], ["back"]],
      ["Home", "Note"],
      "Home1",
    ],
    [
      "a reset clears numbering and further windows",
      [
        ["reset", "Home1"],
        ["open", "Doc1"],
        ["open", "Doc2"],
        ["reset", "Home2", "Doc5"],
        ["open", "Doc6"],
      ],
      ["Home", "Doc", "Doc"],
      "Doc6",
    ],
    [
      "showing a window that is not open does nothing",
      [
        ["reset", "Home1", "Orders1"],
        ["show", "Ghost1"],
      ],
      ["Home", "Orders"],
      "Home1",
    ],
  ])("%s", (_name, steps, expectedTitles, expectedCurrent) => {
    const state = replay(steps);
    expect(titles(state)).toEqual(expectedTitles);
    expect(state.current).toBe(expectedCurrent);
  });

  it("the replacement of a closed section window is not shown and not numbered", () => {
    const state = replay([
      ["reset", "Home1", "Orders1"],
      ["show", "Orders1"],
      ["close", "Orders1", "Orders2"],
    ]);
    expect(state.windows).toEqual(["Home1", "Orders2"]);
    expect(state.titleNumbers.has("Orders2")).toBe(false);
    expect(state.mru).toEqual(["Home1"]);
  });

  it("a closing window can be neither selected nor returned to", () => {
    let state = replay([
      ["reset", "Home1"],
      ["open", "Doc1"],
      ["show", "Home1"],
    ]);
    state = windowReducer(state, { type: "closing", windows: ["Doc1"] });
    expect(windowReducer(state, { type: "select", window: "Doc1", history: true })).toBe(state);
    expect(canGoBack(state)).toBe(false);
    expect(windowReducer(state, { type: "back" }).current).toBe("Home1");
  });

  it("history records the previous window only when asked", () => {
    const opened = replay([
      ["reset", "Home1"],
      ["open", "Doc1"],
    ]);
    expect(opened.history).toEqual(["Home1"]);
    expect(canGoBack(opened)).toBe(true);
    const quiet = windowReducer(opened, { type: "select", window: "Home1", history: false });
    expect(quiet.history).toEqual(["Home1"]);
    expect(canGoBack(quiet)).toBe(false);
  });
});
