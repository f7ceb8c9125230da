// The frame of the benchmarks' fixture pages: the application's providers, logged in to the peer that the
// page's address names (?server=ws://…&user=…&password=…), around the page's content.
import { render } from "solid-js/web";
import { onMount, type JSX } from "solid-js";
import {
  itITMessages,
  loadGlobalStyle,
  LocaleProvider,
  QueryClient,
  QueryClientProvider,
  ViewportProvider,
} from "@vantrel/plinthkit";
import { RemoteServices, type LoginPageProps } from "../../src/remote-services";

/** The page's address parameters. */
export const fixtureParams = (): URLSearchParams => new URLSearchParams(location.search);

function AutoLogin(props: LoginPageProps): JSX.Element {
  onMount(() => {
    const params = fixtureParams();
    void props.login(params.get("user") ?? "", params.get("password") ?? "");
  });
  return null;
}

/** Renders `content` into #root once the page has logged in. */
export async function mountLoggedIn(content: () => JSX.Element): Promise<void> {
  await loadGlobalStyle();
  render(
    () => (
      <ViewportProvider>
        <LocaleProvider messages={itITMessages}>
          <QueryClientProvider client={new QueryClient()}>
            <RemoteServices serverUrl={fixtureParams().get("server") ?? ""} loginPage={AutoLogin}>
              {content()}
            </RemoteServices>
          </QueryClientProvider>
        </LocaleProvider>
      </ViewportProvider>
    ),
    document.getElementById("root") as HTMLElement,
  );
}
