import { batch, createSignal, onCleanup, Show, untrack, type Component, type JSX } from "solid-js";
import { ApplicationHost, type ConnectionState } from "@vantrel/plinthkit";
import type { TavixClient } from "@vantrel/tavix";
import { ConnectionProvider } from "../tavix/connection";
import type { Credentials, OpenedSession } from "../tavix/openSession";
import { configuredServerUrl } from "../tavix/serverAddress";
import { BroadcastMutationContext } from "./broadcastMutation";
import { loadedRpcLayer, loadRpcLayer } from "../rpc-layer-loader";
import { CREDENTIALS_MISSING } from "./errors";
import { createInvalidationCoordinator } from "./invalidationCoordinator";
import { remoteRetryPolicy, stoppedLoginResult, type LoginResult } from "./retryPolicy";
import { LoginStateContext } from "./loginState";
import { createSessionState, SessionContext } from "./sessionContext";

/** What the login page is given. */
export interface LoginPageProps {
  login(username: string, password: string): Promise<LoginResult>;
  /** True when the last login stopped because the server needs a newer client. */
  updateRequired: boolean;
  /** True while a user is logged in (the page is hidden meanwhile). */
  loggedIn: boolean;
}

export type SessionOpener = (
  url: string,
  credentials: Credentials,
  signal: AbortSignal,
) => Promise<OpenedSession>;

export interface RemoteServicesProps {
  onLoginStateChanged?: (loggedIn: boolean) => void;
  /** Shown while nobody is logged in. */
  loginPage?: Component<LoginPageProps>;
  /** @default the configured server address */
  serverUrl?: string;
  /** @default openSession in the browser */
  openSession?: SessionOpener;
  children?: JSX.Element;
}

/** The root of everything tied to the server: login, connection, session and its listeners. */
export function RemoteServices(props: RemoteServicesProps): JSX.Element {
  const [credentials, setCredentials] = createSignal<Credentials | null>(null);
  const [connectionKey, setConnectionKey] = createSignal(0);
  const [loggedIn, setLoggedIn] = createSignal(false);
  const [updateRequired, setUpdateRequired] = createSignal(false);
  let pendingLogin: ((result: LoginResult) => void) | null = null;
  let connectedSinceLogin = false;

  const answer = (result: LoginResult): void => {
    const resolve = pendingLogin;
    pendingLogin = null;
    resolve?.(result);
  };
  const changeLoggedIn = (value: boolean): void => {
    if (untrack(loggedIn) === value) return;
    setLoggedIn(value);
    props.onLoginStateChanged?.(value);
  };

  const logout = (): void => {
    connectedSinceLogin = false;
    batch(() => {
      session.replace(null);
      setCredentials(null);
      changeLoggedIn(false);
    });
    answer("unavailable");
  };
  const session = createSessionState(logout);
  const coordinator = createInvalidationCoordinator(() => session.context.info()?.id ?? null);

  const login = (username: string, password: string): Promise<LoginResult> => {
    answer("unavailable");
    const result = new Promise<LoginResult>((resolve) => {
      pendingLogin = resolve;
    });
    connectedSinceLogin = false;
    batch(() => {
      setUpdateRequired(false);
      session.replace(null);
      setCredentials({ username, password });
      setConnectionKey((key) => key + 1);
    });
    return result;
  };

  const connect = async (signal: AbortSignal): Promise<OpenedSession> => {
    const used = untrack(credentials);
    if (!used) throw new Error(CREDENTIALS_MISSING);
    // The RPC layer usually loaded right after the reveal; a connection made before waits for it.
    const layer = await loadRpcLayer();
    const open = props.openSession ?? layer.openSession;
    const opened = await open(props.serverUrl ?? configuredServerUrl(), used, signal);
    if (!signal.aborted && untrack(credentials) === used) session.replace(opened.info);
    return opened;
  };

  const onStateChanged = (state: ConnectionState<TavixClient>): void => {
    if (state.phase === "connected") {
      setUpdateRequired(false);
      connectedSinceLogin = true;
      changeLoggedIn(true);
      answer("success");
      return;
    }
    session.replace(null);
    if (state.phase !== "stopped") return;
    connectedSinceLogin = false;
    const result = stoppedLoginResult(state.failure);
    batch(() => {
      setCredentials(null);
      changeLoggedIn(false);
      setUpdateRequired(result === "update-required");
    });
    if (result === "unavailable") console.error("Vantrel RPC connection stopped", state.failure.error);
    answer(result);
  };

  onCleanup(() => {
    answer("unavailable");
    coordinator.dispose();
  });

  const LoginPage = (): JSX.Element => {
    const Page = props.loginPage;
    return Page ? <Page login={login} updateRequired={updateRequired()} loggedIn={loggedIn()} /> : null;
  };

  return (
    <BroadcastMutationContext.Provider value={coordinator}>
      <SessionContext.Provider value={session.context}>
        <LoginStateContext.Provider value={loggedIn}>
          <ConnectionProvider
            enabled={credentials() !== null}
            connectionKey={connectionKey()}
            retryPolicy={(failure) => remoteRetryPolicy(failure, connectedSinceLogin)}
            onStateChanged={onStateChanged}
            connect={connect}
          >
            <ApplicationHost>
              <div
                style={{ height: "100%", display: loggedIn() ? "none" : undefined }}
                data-login-container=""
              >
                <LoginPage />
              </div>
              <Show when={loadedRpcLayer()}>
                {(layer) => {
                  const { ErrorReporter, FileServerCookieKeeper, InvalidationListener } = layer();
                  return (
                    <>
                      <FileServerCookieKeeper />
                      <ErrorReporter />
                      <InvalidationListener coordinator={coordinator} />
                    </>
                  );
                }}
              </Show>
              {props.children}
            </ApplicationHost>
          </ConnectionProvider>
        </LoginStateContext.Provider>
      </SessionContext.Provider>
    </BroadcastMutationContext.Provider>
  );
}
