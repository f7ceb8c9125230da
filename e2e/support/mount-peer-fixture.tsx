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
 * Mounts fixture pages in the application's host against a peer: the login page, then a desktop frame
 * whose sections are the given pages. The peer's address comes with the page's query:
 * ?peer=ws://127.0.0.1:PORT/ws-dirpc
 */
export async function mountPeerFixture(sections: readonly SectionEntry[]): Promise<void> {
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
                sections={loggedIn() ? [...sections] : []}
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
