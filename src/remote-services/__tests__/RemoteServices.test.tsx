// @vitest-environment jsdom
import { createComponent, createRoot } from "solid-js";
import { render } from "solid-js/web";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryClient, QueryClientProvider } from "@vantrel/plinthkit";
import type { TavixClient } from "@vantrel/tavix";
import { loadRpcLayer } from "../../rpc-layer-loader";
import { decodePermissions } from "../../security/decodePermissions";
import { authenticationError } from "../../security/errors";
import type { OpenedSession, UserSession } from "../../tavix/openSession";
import { useBroadcastMutation } from "../broadcastMutation";
import type { LoginPageProps, SessionOpener } from "../RemoteServices";
import { RemoteServices } from "../RemoteServices";
import type { LoginResult } from "../retryPolicy";
import { usePermissions, useSession, type SessionContextValue } from "../sessionContext";
import { withPermission } from "../withPermission";

/** The element at `index`, failing the test when it is missing. */
function nth<T>(list: readonly T[], index: number): T {
  const value = list.at(index);
  if (value === undefined) throw new Error(`no element ${index}`);
  return value;
}

const api = vi.hoisted(() => ({
  utils_fileserver: { login: vi.fn(async () => "token") },
  utils_error_reporting: { report_error: vi.fn(async () => undefined) },
  events: { invalidations: vi.fn(() => new Promise(() => undefined)) },
}));
vi.mock("../../tavix-api", () => ({ api, connectService: vi.fn() }));

const PERMISSION_NAMES = ["clienti.ordini.DELETE", "statistiche.VIEW", "nessuno.VIEW"];

function userSession(id: number, bitmap: number): UserSession {
  return {
    id,
    username: `user${id}`,
    permissions: decodePermissions(new Uint8Array([bitmap]), PERMISSION_NAMES),
    wire: {} as UserSession["wire"],
  };
}

/** Sessions the test opens, drops or refuses by hand. */
function fakeServer() {
  const attempts: { resolve(session: UserSession): void; reject(error: unknown): void; user: string }[] = [];
  let endCurrent: ((error: Error) => void) | null = null;
  const open: SessionOpener = (_url, credentials, signal) =>
    new Promise<OpenedSession>((resolve, reject) => {
      attempts.push({
        user: credentials.username,
        reject,
        resolve: (info) => {
          let end!: (error: Error) => void;
          const closed = new Promise<Error>((r) => (end = r));
          endCurrent = end;
          signal.addEventListener("abort", () => end(new Error("closed")));
          const client = {
            withSignal: (_: AbortSignal, run: () => unknown) => run(),
          } as unknown as TavixClient;
          resolve({ client, info, closed, close: () => end(new Error("closed")) });
        },
      });
    });
  return { open, attempts, drop: () => endCurrent?.(new Error("dropped")) };
}

// The RPC layer is a chunk of its own, loaded once before the first connection.
beforeAll(() => loadRpcLayer(), 120_000);

let cleanup: (() => void) | null = null;
beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup?.();
  cleanup = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

function mount() {
  const server = fakeServer();
  const changes: boolean[] = [];
  let page!: LoginPageProps;
  let session!: SessionContextValue;
  let broadcast!: ReturnType<typeof useBroadcastMutation>;
  const Guarded = withPermission(
    (props: { label: string }) => <span>{props.label}</span>,
    (permissions) => permissions.statistiche.VIEW,
  );
  const queryClient = new QueryClient();
  const host = document.createElement("div");
  document.body.append(host);
  const dispose = render(
    () =>
      createComponent(QueryClientProvider, {
        client: queryClient,
        get children() {
          return (
            <RemoteServices
              openSession={server.open}
              serverUrl="ws://127.0.0.1:1/ws-dirpc"
              onLoginStateChanged={(value) => changes.push(value)}
              loginPage={(props) => {
                page = props;
                return <form>login</form>;
              }}
            >
              {(() => {
                session = useSession();
                broadcast = useBroadcastMutation();
                return <Guarded label="stats" />;
              })()}
            </RemoteServices>
          );
        },
      }),
    host,
  );
  cleanup = () => {
    dispose();
    queryClient.dispose();
  };
  const loginContainer = () => host.querySelector("form")?.parentElement as HTMLElement;
  return {
    server,
    changes,
    queryClient,
    page: () => page,
    session: () => session,
    broadcast: () => broadcast,
    host,
    loginContainer,
  };
}

const flush = () => vi.advanceTimersByTimeAsync(0);
const track = (promise: Promise<LoginResult>) => {
  const seen: LoginResult[] = [];
  void promise.then((result) => seen.push(result));
  return seen;
};

describe("RemoteServices", () => {
  it("logs in, exposes the session and its permissions, hides the login page, and logs out", async () => {
    const rig = mount();
    expect(rig.host.textContent).toContain("Non hai il permesso di accedere a questa pagina.");
    const result = track(rig.page().login("admin", "pw"));
    await flush();
    expect(rig.server.attempts.map((a) => a.user)).toEqual(["admin"]);
    nth(rig.server.attempts, 0).resolve(userSession(1, 0b011));
    await flush();
    expect(result).toEqual(["success"]);
    expect(rig.changes).toEqual([true]);
    expect(rig.session().info()?.id).toBe(1);
    expect(rig.session().permissions.clienti.ordini.DELETE).toBe(true);
    expect(rig.host.textContent).toContain("stats");
    expect(rig.loginContainer().style.display).toBe("none");
    expect(rig.page().loggedIn).toBe(true);
    expect(document.cookie).toContain("AUTH=token");

    rig.session().logout();
    await flush();
    expect(rig.changes).toEqual([true, false]);
    expect(rig.session().info()).toBeNull();
    expect(rig.session().permissions.statistiche.VIEW).toBe(false);
    expect(rig.loginContainer().style.display).toBe("");
    // The page learns of the logout, which clears the password it still holds.
    expect(rig.page().loggedIn).toBe(false);
    expect(rig.host.textContent).toContain("Non hai il permesso");
  });

  it.each([
    [authenticationError("wrong-login"), "wrong-login"],
    [new Error("refused"), "unavailable"],
  ])("a first login failing with %o answers %s and does not retry", async (error, expected) => {
    const rig = mount();
    const result = track(rig.page().login("admin", "pw"));
    await flush();
    nth(rig.server.attempts, 0).reject(error);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(result).toEqual([expected]);
    expect(rig.server.attempts).toHaveLength(1);
    expect(rig.changes).toEqual([]);
    expect(vi.mocked(console.error).mock.calls.some(([m]) => m === "Vantrel RPC connection stopped")).toBe(
      expected === "unavailable",
    );
  });

  it("retries a clock refusal at once, then stops on the second one", async () => {
    const rig = mount();
    const result = track(rig.page().login("admin", "pw"));
    await flush();
    nth(rig.server.attempts, 0).reject(authenticationError("client-lag"));
    await flush();
    expect(rig.server.attempts).toHaveLength(2);
    nth(rig.server.attempts, 1).reject(authenticationError("client-lag"));
    await flush();
    expect(result).toEqual(["unavailable"]);
  });

  it("a second login answers the first with unavailable", async () => {
    const rig = mount();
    const first = track(rig.page().login("admin", "pw"));
    const second = track(rig.page().login("ospite", "pw"));
    await flush();
    expect(first).toEqual(["unavailable"]);
    expect(nth(rig.server.attempts, -1).user).toBe("ospite");
    nth(rig.server.attempts, -1).resolve(userSession(2, 0));
    await flush();
    expect(second).toEqual(["success"]);
  });

  it("a dropped socket clears the session and reconnects with the same credentials after 1 s", async () => {
    const rig = mount();
    track(rig.page().login("admin", "pw"));
    await flush();
    nth(rig.server.attempts, 0).resolve(userSession(1, 0b010));
    await flush();
    rig.server.drop();
    await flush();
    expect(rig.session().info()).toBeNull();
    expect(rig.changes).toEqual([true]);
    // The guarded page stays while the connection is retried.
    expect(rig.host.textContent).toContain("stats");
    await vi.advanceTimersByTimeAsync(999);
    expect(rig.server.attempts).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(rig.server.attempts.map((a) => a.user)).toEqual(["admin", "admin"]);
    nth(rig.server.attempts, 1).resolve(userSession(1, 0b010));
    await flush();
    expect(rig.session().info()?.id).toBe(1);
  });

  it("after a reconnection refreshes the whole cache before it listens to invalidations again", async () => {
    const rig = mount();
    track(rig.page().login("admin", "pw"));
    await flush();
    nth(rig.server.attempts, 0).resolve(userSession(1, 0b010));
    await flush();
    const opened = (): number => api.events.invalidations.mock.calls.length;
    const first = opened();
    expect(first).toBeGreaterThan(0);
    let refreshed!: () => void;
    const invalidate = vi
      .spyOn(rig.queryClient, "invalidateAndWait")
      .mockImplementation(() => new Promise<number>((resolve) => (refreshed = () => resolve(0))));
    rig.server.drop();
    await vi.advanceTimersByTimeAsync(1_000);
    nth(rig.server.attempts, 1).resolve(userSession(1, 0b010));
    await flush();
    expect(invalidate).toHaveBeenCalledWith({ tags: ["vantrel-tavix"] });
    expect(opened()).toBe(first);
    refreshed();
    await flush();
    expect(opened()).toBe(first + 1);
  });

  it("a broadcast mutation needs a session", async () => {
    const rig = mount();
    await expect(rig.broadcast()(["clienti"], () => 1)).rejects.toThrow(
      "An authenticated session is required",
    );
  });

  it("unmounting answers a pending login with unavailable", async () => {
    const rig = mount();
    const result = track(rig.page().login("admin", "pw"));
    await flush();
    cleanup?.();
    cleanup = null;
    await flush();
    expect(result).toEqual(["unavailable"]);
  });
});

describe("contexts outside RemoteServices", () => {
  it.each([
    [useSession, "Vantrel session context is not available"],
    [usePermissions, "Vantrel session context is not available"],
    [useBroadcastMutation, "Broadcast mutation context is not available"],
  ])("%o raises", (hook, message) => {
    createRoot((dispose) => {
      expect(() => hook()).toThrow(message);
      dispose();
    });
  });
});
