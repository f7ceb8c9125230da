import type { JSX } from "solid-js";
import { render } from "solid-js/web";
import {
  ApplicationHost,
  itITMessages,
  loadGlobalStyle,
  LocaleProvider,
  ViewportProvider,
  type NotificationService,
} from "@vantrel/plinthkit";

/**
 * Mounts a fixture page the way the application's root does (Italian catalogue, viewport, notification
 * and overlay hosts) and tells the test that it is ready.
 */
export async function mountFixture(
  notifications: NotificationService,
  page: () => JSX.Element,
): Promise<void> {
  await loadGlobalStyle();
  render(
    () => (
      <LocaleProvider messages={itITMessages}>
        <ViewportProvider>
          <ApplicationHost notifications={notifications}>{page()}</ApplicationHost>
        </ViewportProvider>
      </LocaleProvider>
    ),
    document.getElementById("root") as HTMLElement,
  );
  Object.assign(window, { __ready: true });
}
