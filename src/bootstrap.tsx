import { createSignal, type Accessor } from "solid-js";
import { render } from "solid-js/web";
import {
  createQueryClient,
  itITMessages,
  LocaleProvider,
  QueryClientProvider,
  ViewportProvider,
  type ViewportMetrics,
  type ViewportMode,
} from "@vantrel/plinthkit";
import { App, type AppProps } from "./App";
import { loadStartupFonts } from "./startup-fonts";

export { loadStartupFonts, STARTUP_FONTS } from "./startup-fonts";

export const ROOT_MISSING = "Application root is missing.";

/** An entry without subscribers is dropped after seven minutes. */
export const QUERY_GC_TIME_MS = 420_000;
/** Focus refetches run at most this often. */
export const QUERY_FOCUS_THROTTLE_MS = 5_000;

export interface BootstrapOptions {
  /** @default "desktop" */
  mode?: ViewportMode;
  /** Fixed viewport metrics; absent: the window's own. */
  viewport?: Accessor<ViewportMetrics>;
  /** What else the first reveal waits for. */
  ready?: Promise<unknown>;
}

export interface MountedApplication {
  /** Resolves once the first screen is composed and marked ready. */
  readonly ready: Promise<void>;
  readonly dispose: () => void;
}

const nextFrame = (): Promise<void> => new Promise((resolve) => requestAnimationFrame(() => resolve()));

/** Mounts the application into the element "root" and tells when its first screen can be shown. */
export function bootstrap(props: AppProps, options: BootstrapOptions = {}): MountedApplication {
  const root = document.getElementById("root");
  if (!root) throw new Error(ROOT_MISSING);
  const client = createQueryClient({
    gcTime: QUERY_GC_TIME_MS,
    staleTime: Infinity,
    focusThrottle: QUERY_FOCUS_THROTTLE_MS,
  });
  const [ready, setReady] = createSignal(false);
  let disposed = false;
  let images: Promise<void>[] = [];
  const registerStartupImage = (image: HTMLImageElement): void => {
    if (ready()) return;
    // A picture that cannot be decoded must not hold the first screen back.
    images.push(
      Promise.resolve()
        .then(() => image.decode())
        .catch(() => undefined),
    );
  };

  const unmount = render(
    () => (
      <ViewportProvider
        mode={options.mode ?? "desktop"}
        viewport={options.viewport?.()}
        ready={ready()}
        onStartupImage={registerStartupImage}
      >
        <LocaleProvider messages={itITMessages}>
          <QueryClientProvider client={client}>
            <App {...props} />
          </QueryClientProvider>
        </LocaleProvider>
      </ViewportProvider>
    ),
    root,
  );
  // The first layout is computed now, while the start-up waits for fonts and images.
  root.getBoundingClientRect();

  const firstImages = [...images];
  const readiness = Promise.all([options.ready, loadStartupFonts(), ...firstImages])
    .then(() => document.fonts?.ready)
    .then(nextFrame)
    .then(() => {
      if (disposed) return;
      images = [];
      setReady(true);
    })
    .then(nextFrame);

  return Object.freeze({
    ready: readiness,
    dispose: () => {
      disposed = true;
      unmount();
      images = [];
      client.dispose();
    },
  });
}
