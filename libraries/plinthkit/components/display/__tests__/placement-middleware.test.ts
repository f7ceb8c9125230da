import { describe, expect, it } from "vitest";
import { placementMiddleware } from "../placement-middleware";

describe("placement middleware", () => {
  it.each([
    [{ hide: true, offset: 4, flip: true } as const, ["offset", "flip", "hide"]],
    [{ size: { padding: 8 }, shift: { padding: 8 }, offset: 0 }, ["offset", "shift", "size"]],
    [{}, []],
  ])("runs the named steps in their fixed order (%o)", (steps, names) => {
    expect(placementMiddleware(steps).map((step) => step.name)).toEqual(names);
  });
});
