import { describe, expect, it } from "vitest";
import { resourceCodec } from "../codec";
import { TavixErrorCode, TavixRemoteError } from "../errors";
import { FrameKind } from "../frame";
import type { TavixRemoteObject } from "../remoteObject";
import { clientOn, flush, observe } from "./memoryTransport";
import { frame, u32Body, u32Codec } from "./fixtures";

const OBJECT = (2n << 32n) | 6n;

function objectBody(id: bigint): Uint8Array {
  const body = new Uint8Array(8);
  resourceCodec.serializeInto(id, body, 0);
  return body;
}

async function withObject() {
  const { client, transport } = clientOn();
  const promise = client.callObject(7, 1, u32Codec);
  const request = transport.sent.at(-1)?.requestId ?? 0n;
  transport.deliver(
    frame({ kind: FrameKind.Response, request, flags: 8, resource: OBJECT, body: objectBody(OBJECT) }),
  );
  const object: TavixRemoteObject = await promise;
  return { client, transport, object };
}

describe("remote objects", () => {
  it("is adopted once, targeted while available and released when disposed", async () => {
    const { transport, object } = await withObject();
    expect(object.id).toBe(OBJECT);
    object.adopt();
    expect(() => object.adopt()).toThrow("Tavix remote object is already adopted or retired");
    expect(object.target()).toBe(OBJECT);
    await object.dispose();
    expect(transport.sent.at(-1)).toMatchObject({
      header: { kind: FrameKind.ReleaseObject },
      resourceId: OBJECT,
    });
    expect(() => object.target()).toThrow("Tavix remote object is disposed or consuming");
    await object.dispose();
    expect(transport.kinds().filter((kind) => kind === FrameKind.ReleaseObject)).toHaveLength(1);
  });

  it("refuses adoption of an object retired before it was adopted", async () => {
    const { object } = await withObject();
    await object.dispose();
    expect(() => object.adopt()).toThrow("Tavix remote object was retired during construction");
  });

  it("disposal during a consuming call aborts that call", async () => {
    const { client, transport, object } = await withObject();
    object.adopt();
    const consuming = observe(object.consume((target) => client.call(7, 1, u32Codec, u32Codec, target)));
    expect(transport.sent.at(-1)).toMatchObject({ header: { kind: FrameKind.Request }, resourceId: OBJECT });
    expect(() => object.target()).toThrow("Tavix remote object is disposed or consuming");
    await object.dispose();
    await flush();
    expect(consuming.outcome.error).toBeInstanceOf(TavixRemoteError);
    expect(consuming.outcome.error).toMatchObject({
      code: TavixErrorCode.Cancelled,
      message: "Tavix consuming object was disposed",
    });
    expect(transport.kinds()).toContain(FrameKind.Cancel);
  });
});

describe("client streams", () => {
  it("sends one acknowledged chunk at a time with its byte position", async () => {
    const { client, transport } = clientOn();
    const upload = client.openClientStream(5n, 4);
    const first = upload.write(Uint8Array.from([1, 2, 3]));
    const sent = transport.sent.at(-1);
    expect(sent).toMatchObject({
      header: { kind: FrameKind.ClientStreamData, bodyLength: 11 },
      resourceId: 5n,
    });
    expect([...(sent?.body ?? [])]).toEqual([0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3]);
    await expect(upload.write(Uint8Array.from([4]))).rejects.toThrow(
      "client stream is closed or awaiting acknowledgement",
    );
    transport.deliver(frame({ kind: FrameKind.Response, request: sent?.requestId }));
    await first;
    expect(upload.bytesWritten).toBe(3);
    const second = upload.write(Uint8Array.from([4]));
    expect(transport.sent.at(-1)?.body[0]).toBe(3);
    transport.deliver(frame({ kind: FrameKind.Response, request: transport.sent.at(-1)?.requestId }));
    await second;
    const closing = upload.close();
    expect(transport.sent.at(-1)?.header.kind).toBe(FrameKind.ClientStreamEnd);
    transport.deliver(frame({ kind: FrameKind.Response, request: transport.sent.at(-1)?.requestId }));
    await closing;
    await expect(upload.write(Uint8Array.from([5]))).rejects.toThrow(
      "client stream is closed or awaiting acknowledgement",
    );
  });

  it("closes the stream when an acknowledgement is not empty", async () => {
    const { client, transport } = clientOn();
    const upload = client.openClientStream(5n, 4);
    const write = upload.write(Uint8Array.from([1]));
    transport.deliver(
      frame({ kind: FrameKind.Response, request: transport.sent.at(-1)?.requestId, body: u32Body(1) }),
    );
    await expect(write).rejects.toThrow("invalid stream acknowledgement");
    await expect(upload.write(Uint8Array.from([1]))).rejects.toThrow(
      "client stream is closed or awaiting acknowledgement",
    );
  });

  it.each([
    [0n, 4, "invalid client stream handle"],
    [1n << 64n, 4, "invalid client stream handle"],
    [1n, 0, "invalid client stream chunk size"],
  ])("refuses handle %s with chunks of %i", (handle, chunk, message) => {
    expect(() => clientOn().client.openClientStream(handle, chunk)).toThrow(message);
  });

  it("refuses a chunk that is empty or above the maximum", async () => {
    const upload = clientOn().client.openClientStream(1n, 4);
    await expect(upload.write(new Uint8Array(0))).rejects.toThrow("invalid client stream chunk size");
    await expect(upload.write(new Uint8Array(5))).rejects.toThrow("invalid client stream chunk size");
  });
});
