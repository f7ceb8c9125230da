import { Show, type Component, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { createWindowManagerCore, type WindowManagerController } from "./createWindowManagerCore";
import { WindowLayoutContext, WindowManagerContext } from "./window-contexts";
import type { WindowControlAction } from "./frame/window-controls";
import type { SectionEntry, WindowLayout, WindowLayoutMode, WindowManagerObject } from "./window-types";

export interface WindowManagerRootProps {
  readonly mode: WindowLayoutMode;
  readonly renderer: WindowManagerRenderer;
  readonly sections: readonly SectionEntry[];
  readonly sidebarFooter?: SectionEntry;
  readonly sidebarVisible?: boolean;
  readonly workspaceVisible: boolean;
  readonly windowControls?: unknown;
  /** Receives a failed window control with the action that failed. */
  readonly onWindowControlError?: (action: WindowControlAction, error: unknown) => void;
  readonly appName?: string;
  readonly logoUrl?: string;
  readonly overlays?: JSX.Element;
  readonly contextMenu?: JSX.Element;
  readonly sidebarFooterClass?: string;
}

export interface WindowChromeProps {
  readonly managerProps: WindowManagerRootProps;
  readonly controller: WindowManagerController;
  readonly contentElement: HTMLElement;
  readonly foregroundElement: HTMLElement;
}

/** How one layout mode draws the frame around the windows. */
export interface WindowManagerRenderer {
  readonly Chrome: Component<WindowChromeProps>;
  readonly Background: Component;
  readonly viewportClass: string;
  readonly hostClass?: string;
}

function WindowManagerBody(props: {
  managerProps: WindowManagerRootProps;
  manager: WindowManagerObject;
  surface: HTMLElement;
  contentElement: HTMLElement;
  foreground: () => HTMLElement;
}): JSX.Element {
  const controller = createWindowManagerCore(
    props.managerProps,
    props.contentElement,
    props.manager,
    () => props.managerProps.mode,
  );
  return (
    <>
      {props.surface}
      <Dynamic
        component={props.managerProps.renderer.Chrome}
        managerProps={props.managerProps}
        controller={controller}
        contentElement={props.contentElement}
        foregroundElement={props.foreground()}
      />
      <Show when={props.managerProps.workspaceVisible}>
        {props.managerProps.contextMenu}
        {props.managerProps.overlays}
      </Show>
    </>
  );
}

/** The root of the window manager: the background, then the contexts, the page surface and the chrome. */
export function WindowManagerRoot(props: WindowManagerRootProps): JSX.Element {
  const manager: WindowManagerObject = {
    open: () => {
      throw new Error("useWindowManager called outside scope.");
    },
    show: () => {},
    close: () => {},
    owner: null,
  };
  const contentElement = (<div class={props.renderer.viewportClass} role="main" />) as HTMLDivElement;
  const surface = (<div class="pageSurface">{contentElement}</div>) as HTMLDivElement;
  const layout: WindowLayout = {
    get mode() {
      return props.mode;
    },
    bottomInset: "0px",
    rightInset: "0px",
    portalMount: surface,
  };
  let foreground: HTMLDivElement | undefined;
  return (
    <div class={props.renderer.hostClass}>
      <Dynamic component={props.renderer.Background} />
      <div ref={(element) => (foreground = element)} class="foreground">
        <WindowManagerContext.Provider value={manager}>
          <WindowLayoutContext.Provider value={layout}>
            <WindowManagerBody
              managerProps={props}
              manager={manager}
              surface={surface}
              contentElement={contentElement}
              foreground={() => foreground as HTMLDivElement}
            />
          </WindowLayoutContext.Provider>
        </WindowManagerContext.Provider>
      </div>
    </div>
  );
}
