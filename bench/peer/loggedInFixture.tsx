// The frame of the benchmarks' fixture pages: the application's providers, logged in to the peer that the
// page's address names (?server=ws://…&user=…&password=…), around the page's content.
import { render } from "solid-js/web";
import { createEffect, on, onMount, type Accessor, type JSX } from "solid-js";
import {
  itITMessages,
  loadGlobalStyle,
  LocaleProvider,
  QueryClient,
  QueryClientProvider,
  ViewportProvider,
  type VirtualTableSource,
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

/** When a list's first rows showed and when its stream had stored its last page (ms), and its row count. */
export interface StreamTimes {
  firstRowsAt?: number;
  allRowsAt?: number;
  total?: number;
}

/**
 * Times `source` from its first page shown to its last page stored, into `times`; `whenAll` runs once
 * the last page is in, before `allRowsAt` is set (the benchmark waits for that field).
 */
export function timeStream<T>(
  source: Accessor<VirtualTableSource<T> | null>,
  times: StreamTimes,
  whenAll: () => void = () => undefined,
): void {
  createEffect(
    on(source, (shown) => {
      if (!shown || times.firstRowsAt !== undefined) return;
      times.firstRowsAt = performance.now();
      times.total = shown.initialPage.count;
      const last = Math.max(0, Math.ceil(shown.initialPage.count / shown.pageSize) - 1);
      void Promise.resolve(shown.loadPage(last, new AbortController().signal)).then(() => {
        const at = performance.now();
        whenAll();
        times.allRowsAt = at;
      });
    }),
  );
}
