// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "solid-js/web";
import {
  defaultNotificationService,
  NotificationHost,
  QueryClient,
  QueryClientProvider,
} from "@vantrel/plinthkit";
import type { TavixClient } from "@vantrel/tavix";
import { RemoteServices, type LoginPageProps, type SessionOpener } from "../../../remote-services";
import type { UserSession } from "../../../tavix/openSession";
import {
  awaitOrNotify,
  ERROR_TOAST_MS,
  notifyError,
  useBroadcastDelete,
  useMutationOrNotify,
  type MutationOrNotify,
} from "../notifyFailures";
import { createEditorPopupState, type EditorPopupState } from "../SettingsEditorPopup";
import { stubResizeObserver } from "../../../selects/__tests__/select-test-support";
import { dangerToasts, dangerToastsClosable } from "./toasts";

interface Event {
  readonly sequence: bigint;
  readonly actor_user_id: number;
  readonly domains: readonly string[];
}

/** The server's invalidation stream, fed by the test. */
const events = vi.hoisted(() => {
  let push: ((event: Event) => void) | null = null;
  const queue: Event[] = [];
  return {
    emit(event: Event) {
      if (push) push(event);
      else queue.push(event);
    },
    open() {
      const stream = {
        async *[Symbol.asyncIterator]() {
          for (;;) {
            const next = queue.shift() ?? (await new Promise<Event>((resolve) => (push = resolve)));
            push = null;
            yield next;
          }
        },
        cancel: () => Promise.resolve(),
      };
      return Promise.resolve({ initial: undefined, stream });
    },
    reset() {
      push = null;
      queue.length = 0;
    },
  };
});
vi.mock("../../../tavix-api", () => ({
  api: {
    utils_fileserver: { login: () => new Promise(() => undefined) },
    utils_error_reporting: { report_error: () => Promise.resolve() },
    events: { invalidations: events.open },
  },
  connectService: () => undefined,
}));

const USER_ID = 7;
const session = (): UserSession =>
  ({ id: USER_ID, username: "admin", permissions: {}, wire: {} }) as unknown as UserSession;

const opener: SessionOpener = (_url, _credentials, signal) => {
  let end!: (error: Error) => void;
  const closed = new Promise<Error>((resolve) => (end = resolve));
  signal.addEventListener("abort", () => end(new Error("closed")));
  const client = { withSignal: (_: AbortSignal, run: () => unknown) => run() } as unknown as TavixClient;
  return Promise.resolve({ client, info: session(), closed, close: () => end(new Error("closed")) });
};

interface Agent {
  readonly id: number | null;
  readonly nome: string;
}

let unmount: (() => void) | null = null;
beforeAll(stubResizeObserver);
beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  unmount?.();
  unmount = null;
  defaultNotificationService.clear();
  events.reset();
  vi.useRealTimers();
  document.body.innerHTML = "";
});

const flush = () => vi.advanceTimersByTimeAsync(0);

/** Settles a promise under fake timers and tells what it gave. */
async function outcome<T>(promise: Promise<T>, ms = 0): Promise<T | "pending"> {
  let result: T | "pending" = "pending";
  void promise.then((value) => (result = value));
  await vi.advanceTimersByTimeAsync(ms);
  return result;
}

async function mount(loggedIn = true) {
  let page!: LoginPageProps;
  let mutate!: MutationOrNotify;
  let state!: EditorPopupState<Agent>;
  const remove = vi.fn((_id: number) => Promise.resolve());
  let deleteRow!: (id: number) => Promise<boolean>;
  const queryClient = new QueryClient();
  const Probe = () => {
    mutate = useMutationOrNotify();
    state = createEditorPopupState<Agent>();
    deleteRow = useBroadcastDelete({ domain: "anagrafiche", remove, state });
    return null;
  };
  const dispose = render(
    () => (
      <QueryClientProvider client={queryClient}>
        <RemoteServices
          openSession={opener}
          serverUrl="ws://127.0.0.1:1/ws-dirpc"
          loginPage={(p) => ((page = p), null)}
        >
          <Probe />
        </RemoteServices>
      </QueryClientProvider>
    ),
    document.body.appendChild(document.createElement("div")),
  );
  unmount = () => {
    dispose();
    queryClient.dispose();
  };
  if (loggedIn) {
    const login = page.login("admin", "vantrel-admin");
    await flush();
    expect(await login).toBe("success");
  }
  return { mutate: () => mutate, state: () => state, remove, deleteRow: () => deleteRow };
}

describe("notifyError and awaitOrNotify", () => {
  it("passes a resolved value through and shows nothing", async () => {
    unmount = render(() => <NotificationHost />, document.body.appendChild(document.createElement("div")));
    expect(await awaitOrNotify(Promise.resolve(12))).toEqual({ success: true, value: 12 });
    expect(dangerToasts()).toEqual([]);
  });

  it.each([
    ["an error by its message", new Error("Connessione non disponibile."), "Connessione non disponibile."],
    ["a plain text as itself", "nome duplicato", "nome duplicato"],
    ["a number by its text form", 404, "404"],
    ["an object by its JSON form", { code: 5 }, '{"code":5}'],
    ["an object without a prototype", Object.create(null) as object, "{}"],
  ])("reports %s in a closable danger toast for 10 s, and never rejects", async (_case, reason, text) => {
    unmount = render(() => <NotificationHost />, document.body.appendChild(document.createElement("div")));
    await expect(awaitOrNotify(Promise.reject(reason))).resolves.toEqual({ success: false, value: null });
    expect(dangerToasts()).toEqual([text]);
    expect(dangerToastsClosable()).toBe(true);
    await vi.advanceTimersByTimeAsync(ERROR_TOAST_MS - 1);
    expect(document.querySelector("[data-fading]")).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(document.querySelector("[data-fading]")).not.toBeNull();
  });

  it("notifyError shows a DOMException by its message", () => {
    unmount = render(() => <NotificationHost />, document.body.appendChild(document.createElement("div")));
    notifyError(new DOMException("The Tavix connection changed", "AbortError"));
    expect(dangerToasts()).toEqual(["The Tavix connection changed"]);
  });
});

describe("useMutationOrNotify", () => {
  it("resolves true only once the server's broadcast from the same user has arrived", async () => {
    const rig = await mount();
    const run = rig.mutate()(["anagrafiche"], () => Promise.resolve("ok"));
    expect(await outcome(run, 200)).toBe("pending");
    events.emit({ sequence: 1n, actor_user_id: USER_ID + 1, domains: ["anagrafiche"] }); // another user
    events.emit({ sequence: 2n, actor_user_id: USER_ID, domains: ["clienti"] }); // another domain
    expect(await outcome(run)).toBe("pending");
    events.emit({ sequence: 3n, actor_user_id: USER_ID, domains: ["anagrafiche"] });
    expect(await outcome(run)).toBe(true);
    expect(dangerToasts()).toEqual([]);
  });

  it("a failed call gives false and its error toast without waiting for a broadcast", async () => {
    const rig = await mount();
    const run = rig.mutate()(["anagrafiche"], () => Promise.reject(new Error("Agente in uso")));
    expect(await outcome(run)).toBe(false);
    expect(dangerToasts()).toEqual(["Agente in uso"]);
  });

  it("without a session gives false and the session error", async () => {
    const rig = await mount(false);
    const action = vi.fn(() => Promise.resolve());
    expect(await outcome(rig.mutate()(["anagrafiche"], action))).toBe(false);
    expect(action).not.toHaveBeenCalled();
    expect(dangerToasts()).toEqual(["An authenticated session is required"]);
  });
});

describe("useBroadcastDelete", () => {
  it.each([
    ["closes the popup that holds the deleted record", 5, false],
    ["leaves a popup that holds another record open", 6, true],
  ])("deletes on the domain and %s", async (_case, heldId, staysOpen) => {
    const rig = await mount();
    rig.state().setValue({ id: heldId, nome: "Rossi" });
    const run = rig.deleteRow()(5);
    await flush();
    expect(rig.remove).toHaveBeenCalledWith(5);
    events.emit({ sequence: 1n, actor_user_id: USER_ID, domains: ["anagrafiche"] });
    expect(await outcome(run)).toBe(true);
    expect(rig.state().isOpen()).toBe(staysOpen);
  });

  it("gives false and the timeout toast when the broadcast does not come within 15 s", async () => {
    const rig = await mount();
    rig.state().setValue({ id: 5, nome: "Rossi" });
    const run = rig.deleteRow()(5);
    expect(await outcome(run, 14_999)).toBe("pending");
    expect(await outcome(run, 1)).toBe(false);
    expect(rig.remove).toHaveBeenCalledTimes(1);
    expect(dangerToasts()).toEqual(["Timed out waiting for the server cache invalidation broadcast"]);
    expect(rig.state().isOpen()).toBe(true);
  });
});
