import { describe, expect, it } from "vitest";
import { compileCodecsWhenIdle, type IdleSlice } from "../codec-warmup";
import {
  compileServiceCodec,
  serviceCodec,
  SessionInfoCodec,
  U32Codec,
  uncompiledServiceCodecs,
} from "../tavix-api/codecs";
import { typeLayoutBlobs } from "../tavix-api/typeLayoutBlobs";

/** An idle scheduler whose slices run when the test says, each with the time it is given. */
function manualIdle() {
  const queued: ((slice: IdleSlice) => void)[] = [];
  return {
    schedule: (work: (slice: IdleSlice) => void) => void queued.push(work),
    get queued() {
      return queued.length;
    },
    run(remainingMs: number) {
      const work = queued.shift();
      if (!work) throw new Error("no idle work queued");
      work({ timeRemaining: () => remainingMs });
    },
  };
}

const sessionInfo = {
  id: 7,
  permissions: [1, 0, 255],
  username: "magazzino",
  permission_bits: ["articoli.READ", "articoli.WRITE"],
  quantity_scale: 3,
  quantity_display_scale: 2,
};

// One module state for the file: the cases run in order, as a page's start would.
describe("service codecs compiled on first use and in idle time", () => {
  it("compiles nothing while the bindings load", () => {
    expect(uncompiledServiceCodecs()).toEqual(Object.keys(typeLayoutBlobs));
  });

  it("compiles a codec at once for an early call, and it reads and writes as a freshly compiled one", () => {
    const fresh = compileServiceCodec("SessionInfoCodec");
    const size = SessionInfoCodec.serializedSize(sessionInfo);
    const bytes = new Uint8Array(size);
    expect(SessionInfoCodec.serializeInto(sessionInfo, bytes, 0)).toBe(size);
    const expected = new Uint8Array(fresh.serializedSize(sessionInfo));
    fresh.serializeInto(sessionInfo, expected, 0);
    expect(bytes).toEqual(expected);
    const view = SessionInfoCodec.parse(bytes) as { id: number; quantity_scale: number };
    expect([view.id, view.quantity_scale]).toEqual([7, 3]);
    const failure = (parse: (body: Uint8Array) => unknown): string => {
      try {
        parse(bytes.subarray(0, 8));
      } catch (error) {
        return String(error);
      }
      return "no failure";
    };
    expect(failure(SessionInfoCodec.parse)).toBe(failure(fresh.parse));
    expect(failure(fresh.parse)).not.toBe("no failure");

    // A prepared writer made before the compile (as the argument codecs make theirs at load).
    const writer = U32Codec.createPreparedWriter();
    expect(uncompiledServiceCodecs()).toContain("U32Codec");
    const target = new Uint8Array(writer.prepare(41));
    expect(writer.serializePreparedInto(41, target, 0)).toBe(4);
    expect(U32Codec.parse(target)).toBe(41);
    expect(uncompiledServiceCodecs()).not.toContain("U32Codec");
    expect(uncompiledServiceCodecs()).not.toContain("SessionInfoCodec");
  });

  it("compiles the rest in idle slices, at least one a slice, each codec once", async () => {
    const early = serviceCodec("SessionInfoCodec");
    const idle = manualIdle();
    const done = compileCodecsWhenIdle(idle.schedule);
    const before = uncompiledServiceCodecs().length;
    idle.run(0);
    expect(uncompiledServiceCodecs()).toHaveLength(before - 1);
    idle.run(0);
    expect(uncompiledServiceCodecs()).toHaveLength(before - 2);
    while (idle.queued > 0) idle.run(1_000);
    await done;
    expect(uncompiledServiceCodecs()).toEqual([]);
    expect(serviceCodec("SessionInfoCodec")).toBe(early);
    const again = compileCodecsWhenIdle(idle.schedule);
    idle.run(0);
    await expect(again).resolves.toBeUndefined();
  });
});
