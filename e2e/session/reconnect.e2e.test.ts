import { createRoot } from "solid-js";
import { afterAll, beforeAll, expect, it } from "vitest";
import { createConnection, defaultRetryPolicy, QueryClient, type ConnectionState } from "@vantrel/plinthkit";
import type { TavixClient } from "@vantrel/tavix";
import { api } from "../../src/tavix-api";
import { callDescriptor } from "../../src/tavix/callDescriptor";
import { createTavixQuery } from "../../src/tavix/connection";
import { inProviders } from "../../src/tavix/__tests__/hookHarness";
import { openSession } from "../../src/tavix/openSession";
import { useServerQuery } from "../../src/tavix/serverQuery";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
import { ADMIN, nodePlatform, until } from "./support";

/** The real delays are asked of the default policy; the waits are shrunk a hundredfold. */
const WAIT_SCALE = 100;

let peer: RunningPeer;

beforeAll(async () => {
  peer = await startPeer();
});
afterAll(async () => {
  await peer?.stop();
});

it("retries a dropped socket with doubling delays and reads afresh in the new generation", async () => {
  const { platform } = nodePlatform();
  const states: ConnectionState<TavixClient>[] = [];
  const delays: number[] = [];
  const queryClient = new QueryClient();
  let scopedCalls = 0;

  const { connection, read, scoped, dispose } = createRoot((dispose) => {
    const connection = createConnection<TavixClient>({
      connect: (signal) => openSession(peer.url, ADMIN, signal, platform),
      retryPolicy: (failure) => {
        const delay = defaultRetryPolicy(failure);
        delays.push(delay);
        return delay / WAIT_SCALE;
      },
      onStateChanged: (state) => states.push(state),
    });
    const { read, scoped } = inProviders(queryClient, connection, () => ({
      read: useServerQuery(() => callDescriptor(api.general.get_session_info)),
      scoped: createTavixQuery<number>({
        key: "session-id",
        query: async (client, signal) => {
          scopedCalls += 1;
          const info = await client.withSignal(signal, () => api.general.get_session_info());
          return info.id;
        },
      }),
    }));
    return { connection, read, scoped, dispose };
  });

  await until(() => read[0]() !== null && scoped.data() === 1);
  expect(connection.generation()).toBe(1);
  const [data, , key] = read;
  const firstData = data();
  const firstSignal = connection.sessionSignal();
  expect(key()).toEqual(["tavix", 1, "3492899435153420211", []]);

  // Every login step of the next three attempts is cut off once, then the peer drops the session.
  await peer.control("login", { step: "upgrade", fault: "close" });
  await peer.control("login", { step: "auth", fault: "close" });
  await peer.control("login", { step: "hello", fault: "close" });
  await peer.control("drop", { username: "admin" });

  await until(() => connection.generation() === 2 && connection.state().phase === "connected", 10_000);
  expect(firstSignal?.aborted).toBe(true);
  expect(delays).toEqual([1000, 1000, 2000, 4000]);
  const phases = states.map((s) =>
    s.phase === "retrying" ? `${s.failure.kind}:${s.failure.attempt}` : s.phase,
  );
  expect(phases).toEqual([
    "connecting",
    "connected",
    "disconnect:0",
    "connecting",
    "connect:0",
    "connecting",
    "connect:1",
    "connecting",
    "connect:2",
    "connecting",
    "connected",
  ]);

  await until(() => data() !== null && scopedCalls === 2);
  expect(key()).toEqual(["tavix", 2, "3492899435153420211", []]);
  expect(data()).not.toBe(firstData);
  expect(queryClient.getData(["tavix", 1, "3492899435153420211", []])).not.toBe(data());
  expect(scoped.data()).toBe(1);
  dispose();
  queryClient.dispose();
  expect(connection.state().phase).toBe("idle");
});
