import { describe, expect, it, vi } from "vitest";
import { FlatweaveError } from "@vantrel/flatweave";
import { openSession } from "../tavix/openSession";

// The server lays one type out otherwise than this client declares it: a u32 where a u64 is.
vi.mock("../tavix-api/typeLayoutBlobs", async (original) => {
  const actual = await original<typeof import("../tavix-api/typeLayoutBlobs")>();
  return {
    ...actual,
    typeLayoutBlobs: Object.freeze({ ...actual.typeLayoutBlobs, U32Codec: actual.typeLayoutBlobs.U64Codec }),
  };
});

describe("a codec that does not bind to the server's layout", () => {
  it("stops a login before its socket is opened", async () => {
    const createSocket = vi.fn();
    const attempt = openSession(
      "ws://127.0.0.1:1/ws-dirpc",
      { username: "admin", password: "vantrel-admin" },
      new AbortController().signal,
      { createSocket } as never,
    );
    await expect(attempt).rejects.toBeInstanceOf(FlatweaveError);
    expect(createSocket).not.toHaveBeenCalled();
  });
});
