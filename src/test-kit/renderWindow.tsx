import { render } from "@solidjs/testing-library";
import { getOwner, type JSX } from "solid-js";
import {
  itITMessages,
  LocaleProvider,
  QueryClient,
  QueryClientProvider,
  runPrefetch,
  ViewportProvider,
  WindowManagerContext,
  type WindowBuilder,
  type WindowHandle,
  type WindowInstance,
  type WindowManagerObject,
} from "@vantrel/plinthkit";
import { RemoteServices, type LoginPageProps, type SessionOpener } from "../remote-services";
import { createPermissionCatalog, type PermissionTree } from "../tavix-api/permissionCatalog";
import type { UserSession } from "../tavix/openSession";
import { setQuantityPrecision } from "../numbers/quantity";
import { createFakeServer, type FakeAnswer, type FakeServer } from "./fakeServer";

/** Every flag of every area, as the demo administrator has them. */
export function allPermissions(): PermissionTree {
  const tree = createPermissionCatalog();
  const grant = (node: Record<string, unknown>): void => {
    for (const [key, value] of Object.entries(node)) {
      if (typeof value === "boolean") node[key] = true;
      else grant(value as Record<string, unknown>);
    }
  };
  grant(tree as unknown as Record<string, unknown>);
  return tree;
}

export interface RenderWindowOptions {
  /** The session's flags: a function that sets some on an empty tree, or a whole tree. @default none */
  readonly permissions?: ((tree: PermissionTree) => void) | PermissionTree;
  /** The server's answers by endpoint path; every other call fails as the peer refuses it. */
  readonly answers?: Readonly<Record<string, FakeAnswer>>;
  readonly username?: string;
}

export interface OpenedWindow {
  readonly builder: WindowBuilder<unknown>;
  readonly args: unknown;
}

export interface RenderedWindow {
  readonly server: FakeServer;
  readonly queryClient: QueryClient;
  /** The windows the page asked the manager to open, in order. */
  readonly opened: readonly OpenedWindow[];
  /** The title the window was created with. */
  readonly title: string;
  /** Pushes an invalidation event of these domains, as the server does after a change. */
  invalidate(...domains: string[]): void;
  /** Runs a window's prefetch as the manager does when a button is pointed at. */
  prefetch<TArgs>(builder: WindowBuilder<TArgs>, args?: TArgs): void;
  /** Drops the connection as a dead socket does; the attempts to log in again wait until the test ends. */
  disconnect(): void;
}

/** The invalidation stream of the fake server, fed by `invalidate`. */
function invalidationFeed() {
  let push: ((event: unknown) => void) | null = null;
  const queue: unknown[] = [];
  let sequence = 0n;
  return {
    emit(domains: readonly string[]) {
      const event = { sequence: ++sequence, actor_user_id: 0, domains };
      if (push) push(event);
      else queue.push(event);
    },
    open: () => ({
      initial: undefined,
      stream: {
        async *[Symbol.asyncIterator]() {
          for (;;) {
            const next = queue.shift() ?? (await new Promise((resolve) => (push = resolve)));
            push = null;
            yield next;
          }
        },
        cancel: () => Promise.resolve(),
      },
    }),
  };
}

/** A manager that records what the page opens, with inert handles. */
function recordingManager(opened: OpenedWindow[]): WindowManagerObject {
  const handle: WindowHandle = Object.freeze({
    show: () => undefined,
    close: () => undefined,
    onHide: () => () => undefined,
    onBeforeClose: () => () => undefined,
  });
  const manager: WindowManagerObject = {
    open: <TArgs,>(builder: WindowBuilder<TArgs>, args?: TArgs) => {
      opened.push({ builder: builder as WindowBuilder<unknown>, args });
      return handle;
    },
    show: () => undefined,
    close: () => undefined,
    owner: null,
  };
  return manager;
}

/**
 * Mounts a window as the application does, logged in over a fake server: the locale, the query cache,
 * the remote services (session, permissions, broadcasts, invalidations, notification and overlay hosts)
 * and a window manager that records the windows the page opens. Resolves once the session is open.
 */
export async function renderWindow<TArgs>(
  builder: WindowBuilder<TArgs>,
  args: TArgs | undefined,
  options: RenderWindowOptions = {},
): Promise<RenderedWindow> {
  const feed = invalidationFeed();
  const server = createFakeServer({
    "utils_fileserver::login": () => new Promise(() => undefined),
    "utils_error_reporting::report_error": undefined,
    "events::invalidations": feed.open,
    ...options.answers,
  });
  const permissions =
    typeof options.permissions === "function" || options.permissions === undefined
      ? createPermissionCatalog()
      : options.permissions;
  if (typeof options.permissions === "function") options.permissions(permissions);
  const info = {
    id: 1,
    username: options.username ?? "tester",
    permissions,
    wire: {},
  } as unknown as UserSession;
  let offline = false;
  let drop = (): void => undefined;
  const openSession: SessionOpener = (_url, _credentials, signal) => {
    if (offline)
      return new Promise((_resolve, reject) => signal.addEventListener("abort", () => reject(signal.reason)));
    // A real session sets the quantity precision it receives; this is the demo data's.
    setQuantityPrecision(3, 2);
    let end!: (error: Error) => void;
    const closed = new Promise<Error>((resolve) => (end = resolve));
    signal.addEventListener("abort", () => end(new Error("closed")));
    drop = () => end(new Error("connection lost"));
    return Promise.resolve({ client: server.client, info, closed, close: () => end(new Error("closed")) });
  };

  const queryClient = new QueryClient();
  const opened: OpenedWindow[] = [];
  const manager = recordingManager(opened);
  let loginPage!: LoginPageProps;
  let instance!: WindowInstance;
  const Login = (props: LoginPageProps): null => {
    loginPage = props;
    return null;
  };
  const Window = (): JSX.Element => {
    manager.owner = getOwner();
    instance = builder.getNewInstance(args, manager, manager.owner);
    return instance.element();
  };
  render(() => (
    <ViewportProvider mode="desktop" ready>
      <LocaleProvider messages={itITMessages}>
        <QueryClientProvider client={queryClient}>
          <RemoteServices openSession={openSession} serverUrl="ws://127.0.0.1:1/ws-dirpc" loginPage={Login}>
            <WindowManagerContext.Provider value={manager}>
              <Window />
            </WindowManagerContext.Provider>
          </RemoteServices>
        </QueryClientProvider>
      </LocaleProvider>
    </ViewportProvider>
  ));
  const result = await loginPage.login(info.username, "password");
  if (result !== "success") throw new Error(`renderWindow: the fake login gave ${result}`);
  return Object.freeze({
    server,
    queryClient,
    opened,
    title: instance.title,
    invalidate: (...domains: string[]) => feed.emit(domains),
    prefetch: <TArgs,>(target: WindowBuilder<TArgs>, targetArgs?: TArgs) =>
      runPrefetch(target, targetArgs, manager.owner),
    disconnect: () => {
      offline = true;
      drop();
    },
  });
}
