import { describe, expect, it } from "vitest";
import { initialEntryState, reduceEntryState, type QueryEntryState } from "../query-entry-state";

const held: QueryEntryState = reduceEntryState(initialEntryState, {
  type: "committed",
  now: 1000,
  staleTime: 500,
  validUntil: Number.POSITIVE_INFINITY,
});

describe("entry state", () => {
  it.each([
    [
      "a first request",
      initialEntryState,
      { type: "request-started" } as const,
      { status: "pending", error: null },
    ],
    ["a refetch", held, { type: "request-started" } as const, { status: "success" }],
    ["an aborted first request", initialEntryState, { type: "request-ended" } as const, { status: "idle" }],
    [
      "a commit",
      initialEntryState,
      { type: "committed", now: 1000, staleTime: 500, validUntil: 1200 } as const,
      {
        hasData: true,
        status: "success",
        updatedAt: 1000,
        invalidated: false,
        staleAt: 1200,
        stalenessAnnounced: false,
        validityEndHandled: false,
      },
    ],
    [
      "a commit already stale",
      initialEntryState,
      { type: "committed", now: 1000, staleTime: 0, validUntil: Infinity } as const,
      {
        staleAt: 1000,
        stalenessAnnounced: true,
        validityEndHandled: true,
      },
    ],
    [
      "a failure keeping the value",
      held,
      { type: "failed", error: "e", dropValue: false } as const,
      {
        hasData: true,
        updatedAt: 1000,
        status: "error",
        error: "e",
        invalidated: true,
        staleAt: 0,
      },
    ],
    [
      "a failure dropping the value",
      held,
      { type: "failed", error: "e", dropValue: true } as const,
      {
        hasData: false,
        updatedAt: null,
        validUntil: Infinity,
        status: "error",
      },
    ],
    [
      "an invalidation",
      held,
      { type: "invalidated" } as const,
      { hasData: true, invalidated: true, staleAt: 0 },
    ],
    [
      "an expiry during a request",
      held,
      { type: "expired", fetching: true } as const,
      {
        hasData: false,
        status: "pending",
        invalidated: true,
      },
    ],
    [
      "a later registration",
      held,
      { type: "registered", now: 1600, staleTime: 100 } as const,
      {
        staleAt: 1100,
        stalenessAnnounced: true,
      },
    ],
    [
      "a registration without a value",
      initialEntryState,
      { type: "registered", now: 5, staleTime: 1 } as const,
      {
        staleAt: 0,
      },
    ],
  ])("after %s", (_, state, action, expected) => {
    expect(reduceEntryState(state, action)).toMatchObject(expected);
  });

  it("never changes the state it is given", () => {
    const before = { ...held };
    reduceEntryState(held, { type: "failed", error: "e", dropValue: true });
    expect(held).toEqual(before);
    expect(Object.isFrozen(held)).toBe(true);
  });
});
