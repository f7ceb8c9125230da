import { createComponent } from "solid-js";
import { render } from "solid-js/web";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { QueryClient, QueryClientProvider } from "@vantrel/plinthkit";
import type { PermissionTree } from "../../src/tavix-api/permissionCatalog";
import { useTavixConnection, type TavixConnection } from "../../src/tavix/connection";
import { openSession } from "../../src/tavix/openSession";
import { useBroadcastMutation } from "../../src/remote-services/broadcastMutation";
import { RemoteServices, type LoginPageProps } from "../../src/remote-services/RemoteServices";
import { useSession, type SessionContextValue } from "../../src/remote-services/sessionContext";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
import { nodePlatform, until } from "../session/support";

// The peer harness needs Node's own module URLs, so the document is installed here, not by the runner.
// jsdom ships no type declarations; the little used here is typed by hand.
interface DomWindow extends Record<string, unknown> {
  readonly document: Document;
}
const jsdomModule = "jsdom";
const { JSDOM } = (await import(/* @vite-ignore */ jsdomModule)) as {
  JSDOM: new (html: string, options: { url: string }) => { window: DomWindow };
};
const dom = new JSDOM("<!doctype html><body></body>", { url: "http://127.0.0.1/" });
const view = dom.window;
Object.defineProperty(globalThis, "window", { configurable: true, value: dom.window });
for (const name of Object.getOwnPropertyNames(view)) {
  if (!(name in globalThis))
    Object.defineProperty(globalThis, name, { configurable: true, value: view[name] });
}
const { document } = dom.window;

let peer: RunningPeer;
let unmount: (() => void) | null = null;

beforeAll(async () => {
  peer = await startPeer();
});
afterAll(async () => {
  await peer?.stop();
});
afterEach(async () => {
  unmount?.();
  unmount = null;
  vi.restoreAllMocks();
  await peer.control("reset");
});

/** Every flag of a permission tree, flattened. */
function flags(tree: PermissionTree): boolean[] {
  const out: boolean[] = [];
  const walk = (node: unknown): void => {
    if (typeof node === "boolean") out.push(node);
    else if (typeof node === "object" && node !== null) Object.values(node).forEach(walk);
  };
  walk(tree);
  return out;
}

function mount() {
  const { platform } = nodePlatform();
  const queryClient = new QueryClient();
  const changes: boolean[] = [];
  let page!: LoginPageProps;
  let session!: SessionContextValue;
  let broadcast!: ReturnType<typeof useBroadcastMutation>;
  let connection!: TavixConnection;
  const host = document.createElement("div");
  document.body.append(host);
  const dispose = render(
    () =>
      createComponent(QueryClientProvider, {
        client: queryClient,
        get children() {
          return createComponent(RemoteServices, {
            serverUrl: peer.url,
            openSession: (url, credentials, signal) => openSession(url, credentials, signal, platform),
            onLoginStateChanged: (value) => changes.push(value),
            loginPage: (props) => {
              page = props;
              return null;
            },
            get children() {
              session = useSession();
              broadcast = useBroadcastMutation();
              connection = useTavixConnection();
              return null;
            },
          });
        },
      }),
    host,
  );
  unmount = () => {
    dispose();
    queryClient.dispose();
    host.remove();
  };
  return {
    queryClient,
    changes,
    login: (u: string, p: string) => page.login(u, p),
    session: () => session,
    broadcast: () => broadcast,
    connection: () => connection,
  };
}

describe("RemoteServices against the peer", () => {
  it.each([
    ["admin", "vantrel-admin", true],
    ["ospite", "ospite-demo", false],
  ])("%s logs in with every permission flag %s", async (username, password, all) => {
    const rig = mount();
    await expect(rig.login(username, password)).resolves.toBe("success");
    expect(rig.session().info()?.username).toBe(username);
    const values = flags(rig.session().permissions);
    expect(values.length).toBeGreaterThan(10);
    expect(values.every((flag) => flag === all)).toBe(true);
    expect(rig.changes).toEqual([true]);
    await until(() => document.cookie.includes("AUTH="));
  });

  it("answers a wrong password with wrong-login and keeps nobody logged in", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const rig = mount();
    await expect(rig.login("admin", "wrong")).resolves.toBe("wrong-login");
    expect(rig.session().info()).toBeNull();
    expect(rig.changes).toEqual([]);
  });

  it("a pushed invalidation event reaches the cache and settles a broadcast mutation", async () => {
    const rig = mount();
    await expect(rig.login("admin", "vantrel-admin")).resolves.toBe("success");
    await until(async () => Number((await peer.control("state")).subscribers) > 0);
    const invalidated = vi.spyOn(rig.queryClient, "invalidateAndWait");
    const id = rig.session().info()?.id ?? -1;
    await expect(
      rig.broadcast()(["clienti"], () => peer.control("event", { domains: ["clienti"], actor_user_id: id })),
    ).resolves.toBeDefined();
    expect(invalidated.mock.calls.map(([filter]) => filter?.tags ?? [])).toContainEqual(
      expect.arrayContaining(["clienti", "clienti_main_page::get_clienti"]),
    );
  });

  it("re-authenticates after the peer drops the socket, then logs out", async () => {
    const rig = mount();
    await expect(rig.login("admin", "vantrel-admin")).resolves.toBe("success");
    await peer.control("drop", { username: "admin" });
    await until(() => rig.session().info() === null);
    await until(() => rig.connection().generation() === 2 && rig.connection().client() !== null, 10_000);
    expect(rig.session().info()?.username).toBe("admin");
    expect(rig.changes).toEqual([true]);

    rig.session().logout();
    expect(rig.session().info()).toBeNull();
    expect(rig.changes).toEqual([true, false]);
    // Logging out closes the session: the peer holds no user any more.
    await until(async () => ((await peer.control("state")).users as unknown[]).length === 0);
  });
});
