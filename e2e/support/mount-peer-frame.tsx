import { createSignal, type JSX } from "solid-js";
import { render } from "solid-js/web";
import {
  DesktopWindowManager,
  itITMessages,
  loadGlobalStyle,
  LocaleProvider,
  QueryClient,
  QueryClientProvider,
  ViewportProvider,
  type SectionEntry,
} from "@vantrel/plinthkit";
import { LoginPage } from "../../src/LoginPage";
import { RemoteServices, type LoginPageProps } from "../../src/remote-services";
import "../../src/App.css";

const LoginSlot = (props: LoginPageProps): JSX.Element => (
  <LoginPage loginCallback={props.login} updateRequired={props.updateRequired} />
);

/**
 * Mounts a fixture page as the application's frame: the login page against the peer named by the page's
 * address (`?peer=ws://127.0.0.1:PORT/ws-dirpc`), then the window manager with `sections` once logged in.
 */
export async function mountPeerFrame(sections: SectionEntry[]): Promise<void> {
  const peerUrl = new URLSearchParams(location.search).get("peer") ?? "";
  await loadGlobalStyle();
  const queryClient = new QueryClient();
  const [loggedIn, setLoggedIn] = createSignal(false);
  render(
    () => (
      <ViewportProvider mode="desktop">
        <LocaleProvider messages={itITMessages}>
          <QueryClientProvider client={queryClient}>
            <RemoteServices serverUrl={peerUrl} loginPage={LoginSlot} onLoginStateChanged={setLoggedIn}>
              <DesktopWindowManager
                appName="Vantrel"
                sections={loggedIn() ? sections : []}
                sidebarVisible={loggedIn()}
                workspaceVisible={loggedIn()}
              />
            </RemoteServices>
          </QueryClientProvider>
        </LocaleProvider>
      </ViewportProvider>
    ),
    document.getElementById("root") as HTMLElement,
  );
}
