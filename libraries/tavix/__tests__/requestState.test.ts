import { describe, expect, it } from "vitest";
import { initialRequestState, reduceRequest, type RequestAction, type RequestState } from "../requestState";

const run = (actions: RequestAction[]): RequestState => actions.reduce(reduceRequest, initialRequestState);
const failure = new Error("failed");
const other = new Error("other");

describe("request settlement", () => {
  it.each<[string, RequestAction[], Partial<RequestState>]>([
    ["a reply waits for its publication", [{ type: "reply", value: 1 }], { outcome: "open", hasValue: true }],
    [
      "a reply after publication resolves",
      [{ type: "published" }, { type: "reply", value: 1 }],
      { outcome: "resolved", value: 1 },
    ],
    [
      "a publication after the reply resolves",
      [{ type: "reply", value: 1 }, { type: "published" }],
      { outcome: "resolved" },
    ],
    ["a failure waits for publication", [{ type: "fail", error: failure }], { outcome: "open" }],
    [
      "a failure then publication rejects",
      [{ type: "fail", error: failure }, { type: "published" }],
      { outcome: "rejected", errors: [failure] },
    ],
    [
      "a reply after a failure is ignored",
      [{ type: "fail", error: failure }, { type: "reply", value: 1 }, { type: "published" }],
      { outcome: "rejected", hasValue: false },
    ],
    [
      "a cancel marks the request and keeps its reason",
      [{ type: "cancel", reason: failure }],
      { cancelled: true, errors: [failure] },
    ],
    [
      "one error added twice counts once",
      [
        { type: "fail", error: failure },
        { type: "fail", error: failure },
      ],
      { errors: [failure] },
    ],
    [
      "different errors are gathered",
      [
        { type: "fail", error: failure },
        { type: "fail", error: other },
      ],
      { errors: [failure, other] },
    ],
    [
      "nothing changes once settled",
      [{ type: "published" }, { type: "reply", value: 1 }, { type: "fail", error: failure }],
      { outcome: "resolved", errors: [] },
    ],
  ])("%s", (_name, actions, expected) => {
    expect(run(actions)).toMatchObject(expected);
  });
});
