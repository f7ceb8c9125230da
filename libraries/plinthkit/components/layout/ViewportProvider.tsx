import {
  createContext,
  createMemo,
  createSignal,
  onCleanup,
  useContext,
  type Accessor,
  type JSX,
} from "solid-js";
import {
  DEFAULT_TABLET_MIN_SIZE,
  isTablet,
  measureViewport,
  validateViewportMetrics,
  type ViewportMetrics,
} from "./viewport-metrics";

export type ViewportMode = "desktop" | "mobile";

/** What components learn of the window through `useViewport`. */
export interface ViewportContextValue {
  readonly mode: Accessor<ViewportMode>;
  readonly viewport: Accessor<ViewportMetrics>;
  readonly tablet: Accessor<boolean>;
  readonly ready: Accessor<boolean>;
  /** Hands an image that the first screen shows to the start-up, which waits for it to decode. */
  registerStartupImage(image: HTMLImageElement): void;
}

const ViewportContext = createContext<ViewportContextValue>();

export interface ViewportProviderProps {
  /** External metrics; when absent the window is measured. */
  viewport?: ViewportMetrics;
  /** @default "desktop" */
  mode?: ViewportMode;
  /** @default 600 */
  tabletMinSize?: number;
  /** @default true */
  ready?: boolean;
  onStartupImage?: (image: HTMLImageElement) => void;
  children?: JSX.Element;
}

function measuredWindow(): Accessor<ViewportMetrics> {
  const [metrics, setMetrics] = createSignal(measureViewport(window));
  const update = (): void => void setMetrics(measureViewport(window));
  const visual = window.visualViewport;
  window.addEventListener("resize", update);
  visual?.addEventListener("resize", update);
  visual?.addEventListener("scroll", update);
  onCleanup(() => {
    window.removeEventListener("resize", update);
    visual?.removeEventListener("resize", update);
    visual?.removeEventListener("scroll", update);
  });
  return metrics;
}

/** Tells the components under it the window's size, the layout mode and whether the first screen is ready. */
export function ViewportProvider(props: ViewportProviderProps): JSX.Element {
  // The window is followed only when no metrics come from outside.
  const measured = props.viewport ? undefined : measuredWindow();
  const viewport = createMemo(() =>
    props.viewport ? validateViewportMetrics(props.viewport) : (measured?.() ?? measureViewport(window)),
  );
  const mode = (): ViewportMode => props.mode ?? "desktop";
  const value: ViewportContextValue = Object.freeze({
    mode,
    viewport,
    tablet: () => isTablet(mode(), viewport(), props.tabletMinSize ?? DEFAULT_TABLET_MIN_SIZE),
    ready: () => props.ready ?? true,
    registerStartupImage: (image: HTMLImageElement) => props.onStartupImage?.(image),
  });
  return <ViewportContext.Provider value={value}>{props.children}</ViewportContext.Provider>;
}

/** The nearest viewport context, or undefined outside a `ViewportProvider`. */
export function useViewport(): ViewportContextValue | undefined {
  return useContext(ViewportContext);
}
