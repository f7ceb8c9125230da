import { createEffect, createSignal, onCleanup, useContext, type JSX } from "solid-js";
import { createScrollController } from "../../components/layout/scroll-controller";
import type { WindowChromeProps } from "../WindowManagerRoot";
import { DesktopSidebar } from "../sidebar/DesktopSidebar";
import { ApplicationBrand } from "./ApplicationBrand";
import { DesktopHeader } from "./DesktopHeader";
import { FrameScrollContext } from "./frame-context";
import type { DesktopWindowControls } from "./window-controls";
import styles from "./DesktopWindowManager.module.css";

/** The desktop chrome: the sidebar, the header, the brand and the content area's scroll bars. */
export function DesktopChrome(props: WindowChromeProps): JSX.Element {
  const [brandTitleWidth, setBrandTitleWidth] = createSignal(0);
  const controller = props.controller;
  const provideScrollViewport = useContext(FrameScrollContext);
  provideScrollViewport(props.contentElement);

  const scroll = createScrollController({
    viewport: props.contentElement,
    host: props.foregroundElement,
    verticalStyle: { top: "var(--app-header-height)", bottom: "0", right: "0" },
    horizontalStyle: { left: "var(--app-sidebar-width)", bottom: "0", right: "0" },
  });
  createEffect(() => scroll.setContent(controller.contentElement()));
  createEffect(() =>
    props.contentElement.classList.toggle(styles.bodyHidden ?? "", !props.managerProps.workspaceVisible),
  );
  onCleanup(() => {
    scroll.dispose();
    provideScrollViewport(undefined);
  });

  return (
    <>
      <DesktopSidebar
        sections={props.managerProps.sections}
        sidebarFooter={props.managerProps.sidebarFooter}
        pages={controller.pages()}
        currentPage={controller.currentIndex()}
        sectionClick={controller.openSection}
        sectionPrefetch={controller.prefetchSection}
        visible={props.managerProps.sidebarVisible ?? false}
        workspaceVisible={props.managerProps.workspaceVisible}
        footerClass={props.managerProps.sidebarFooterClass}
      />
      <DesktopHeader
        brandTitleWidth={brandTitleWidth()}
        windowControls={props.managerProps.windowControls as DesktopWindowControls | undefined}
        onWindowControlError={(action, error) => props.managerProps.onWindowControlError?.(action, error)}
        pages={controller.windows()}
        currentPage={controller.currentIndex()}
        openPage={(index) => {
          const window = controller.windows()[index];
          if (window) controller.show(window);
        }}
        skip={controller.pages().length}
      />
      <ApplicationBrand
        appName={props.managerProps.appName}
        logoUrl={props.managerProps.logoUrl}
        onTitleWidthChange={setBrandTitleWidth}
      />
    </>
  );
}
