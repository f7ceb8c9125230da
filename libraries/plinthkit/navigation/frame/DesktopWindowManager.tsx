import { createSignal, splitProps, type JSX } from "solid-js";
import { Foreground } from "../../components/layout/Foreground";
import { ScrollViewportContext } from "../../components/layout/ScrollViewportContext";
import { useViewport, ViewportProvider } from "../../components/layout/ViewportProvider";
import { safeAreaStyle } from "../../components/layout/viewport-metrics";
import {
  WindowManagerRoot,
  type WindowManagerRenderer,
  type WindowManagerRootProps,
} from "../WindowManagerRoot";
import { DesktopBackground } from "./DesktopBackground";
import { DesktopChrome } from "./DesktopChrome";
import { FrameScrollContext } from "./frame-context";
import type { DesktopWindowControls } from "./window-controls";
import styles from "./DesktopWindowManager.module.css";

export const desktopRenderer: WindowManagerRenderer = Object.freeze({
  Chrome: DesktopChrome,
  Background: DesktopBackground,
  viewportClass: styles.body ?? "body",
});

export interface DesktopWindowManagerProps extends Omit<
  WindowManagerRootProps,
  "mode" | "renderer" | "windowControls"
> {
  readonly windowControls?: DesktopWindowControls;
}

function DesktopFrame(props: DesktopWindowManagerProps): JSX.Element {
  const viewport = useViewport();
  const [scrollViewport, setScrollViewport] = createSignal<HTMLElement>();
  const [own, rest] = splitProps(props, ["windowControls"]);
  const variables = (): JSX.CSSProperties => {
    const metrics = viewport?.viewport();
    return {
      ...(metrics ? safeAreaStyle(metrics) : {}),
      "--plinthkit-keyboard-inset": `${metrics?.visualBottom ?? 0}px`,
      "--plinthkit-tablet-navigation-height": "0px",
    };
  };
  return (
    <div class={styles.frame} style={variables()}>
      <Foreground>
        <ScrollViewportContext.Provider value={scrollViewport}>
          <FrameScrollContext.Provider value={setScrollViewport}>
            <WindowManagerRoot
              {...rest}
              windowControls={own.windowControls}
              mode="desktop"
              renderer={desktopRenderer}
            />
          </FrameScrollContext.Provider>
        </ScrollViewportContext.Provider>
      </Foreground>
    </div>
  );
}

/** The desktop frame: the window manager with the header, the sidebar and the background. */
export function DesktopWindowManager(props: DesktopWindowManagerProps): JSX.Element {
  if (useViewport()) return <DesktopFrame {...props} />;
  return (
    <ViewportProvider mode="desktop">
      <DesktopFrame {...props} />
    </ViewportProvider>
  );
}
