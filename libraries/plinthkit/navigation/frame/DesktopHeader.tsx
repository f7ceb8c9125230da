import type { JSX } from "solid-js";
import type { WindowInstance } from "../window-types";
import { runWindowControl, type DesktopWindowControls, type WindowControlAction } from "./window-controls";
import { WindowTabs } from "./WindowTabs";
import styles from "./DesktopWindowManager.module.css";

export interface DesktopHeaderProps {
  brandTitleWidth: number;
  windowControls?: DesktopWindowControls | undefined;
  onWindowControlError?: ((action: WindowControlAction, error: unknown) => void) | undefined;
  pages: readonly WindowInstance[];
  currentPage: number;
  openPage: (index: number) => void;
  skip: number;
}

const icon = (path: string): JSX.Element => (
  <svg width="20" height="20" viewBox="0 0 20 20" aria-hidden="true" fill="none" stroke="currentColor">
    <path d={path} stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round" />
  </svg>
);
const MINIMIZE = "M4 15h12";
const MAXIMIZE = "M4 8V4h4M12 4h4v4M16 12v4h-4M8 16H4v-4";
const RESTORE = "M8 4v4H4M12 4v4h4M16 12h-4v4M4 12h4v4";
const CLOSE = "M5 5l10 10M15 5L5 15";

/** The top bar: the tabs of the open windows and the three window controls. */
export function DesktopHeader(props: DesktopHeaderProps): JSX.Element {
  const maximized = (): boolean => props.windowControls?.isMaximized() ?? false;
  const control = (action: WindowControlAction, label: string, path: string): JSX.Element => (
    <button
      type="button"
      class={styles.windowControl}
      aria-label={label}
      on:click={() => runWindowControl(props.windowControls, action, props.onWindowControlError)}
    >
      {icon(path)}
    </button>
  );
  return (
    <div class={styles.header} data-drag-region="deep">
      <div class={styles["header-btns"]} style={{ "margin-left": `${props.brandTitleWidth}px` }}>
        <WindowTabs
          tabs={props.pages}
          selectedIndex={props.currentPage}
          onChange={props.openPage}
          skip={props.skip}
        />
      </div>
      <div class={styles.windowControls}>
        {control("minimize", "Riduci finestra", MINIMIZE)}
        {control(
          "toggleMaximize",
          maximized() ? "Ripristina finestra" : "Ingrandisci finestra",
          maximized() ? RESTORE : MAXIMIZE,
        )}
        {control("close", "Chiudi finestra", CLOSE)}
      </div>
    </div>
  );
}
