import { createComponent, createRoot, createSignal } from "solid-js";
import { describe, expect, it } from "vitest";
import { QueryClient } from "../../query/query-client";
import { QueryClientProvider } from "../../query/QueryClientProvider";
import type { ConnectionSession } from "../connection-loop";
import { createConnection, type CacheOnReconnect } from "../create-connection";
import { createTavixSolid } from "../create-tavix-solid";

const settle = async (): Promise<void> => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
};

function setup(cacheOnReconnect: CacheOnReconnect) {
  const bindings = createTavixSolid<string>();
  const queryClient = new QueryClient();
  const [key, setKey] = createSignal(1);
  const ends: ((reason: unknown) => void)[] = [];
  const calls: string[] = [];
  let made = 0;
  return createRoot((dispose) => {
    const connection = createConnection<string>({
      cacheOnReconnect,
      get connectionKey() {
        return key();
      },
      connect: () => {
        const closed = new Promise<unknown>((resolve) => ends.push(resolve));
        const session: ConnectionSession<string> = { client: `c${++made}`, closed, close: () => undefined };
        return Promise.resolve(session);
      },
      retryPolicy: () => 0,
    });
    let query!: ReturnType<typeof bindings.createTavixQuery<string>>;
    createComponent(QueryClientProvider, {
      client: queryClient,
      get children() {
        return createComponent(bindings.ConnectionProvider, {
          connection,
          get children() {
            query = bindings.createTavixQuery<string>({
              key: "k",
              query: (client) => {
                calls.push(client);
                return `${client}-data`;
              },
            });
            return null;
          },
        });
      },
    });
    return { connection, query, calls, setKey, drop: () => ends.at(-1)?.("dropped"), dispose };
  });
}

describe("createTavixQuery", () => {
  it("keys by scope and epoch, and refetches with the new client after a reconnect", async () => {
    const { connection, query, calls, drop, setKey, dispose } = setup("invalidate");
    await settle();
    expect(query.key()).toEqual(["connection", connection.scope, 0, "k"]);
    expect(query.data()).toBe("c1-data");
    drop();
    await settle();
    expect(connection.generation()).toBe(2);
    expect(calls).toEqual(["c1", "c2"]);
    expect(query.data()).toBe("c2-data");
    setKey(2);
    await settle();
    expect(query.key()).toEqual(["connection", connection.scope, 1, "k"]);
    expect(calls).toEqual(["c1", "c2", "c3"]);
    dispose();
  });

  it("keeps the data of a reconnect with cacheOnReconnect preserve", async () => {
    const { connection, query, calls, drop, dispose } = setup("preserve");
    await settle();
    drop();
    await settle();
    expect(connection.generation()).toBe(2);
    expect(calls).toEqual(["c1"]);
    expect(query.data()).toBe("c1-data");
    dispose();
  });

  it("raises the fixed message outside its provider", () => {
    const bindings = createTavixSolid<string>();
    expect(() => createRoot(() => bindings.useTavixConnection())).toThrow(
      "Tavix connection context is not available",
    );
  });
});
