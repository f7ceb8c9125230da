import { Show, type JSX } from "solid-js";
import { classNames } from "../../components/class-names";
import type { SectionEntry } from "../window-types";
import styles from "./DesktopSidebar.module.css";

export const imageStyle = (url: string | undefined): JSX.CSSProperties | undefined =>
  url === undefined ? undefined : { "--section-icon-image": `url(${JSON.stringify(url)})` };

/** A section's icon: a spacer under the selected and the not-selected image, one of them visible. */
export function SectionIcon(props: { entry: SectionEntry; active: boolean }): JSX.Element {
  const layer = (url: string | undefined, visible: boolean): JSX.Element => (
    <span
      class={classNames(
        styles.iconLayer,
        props.entry.iconColor === "theme" && styles.themedIcon,
        !visible && styles.iconHidden,
      )}
      style={imageStyle(url)}
    />
  );
  return (
    <span
      class={classNames(
        styles["sidebar-button-icon"],
        props.entry.iconShape === "circle" && styles.circularIcon,
      )}
      aria-hidden="true"
    >
      <Show when={props.entry.iconSelected ?? props.entry.iconNotSelected}>
        {layer(props.entry.iconSelected, props.active)}
        {layer(props.entry.iconNotSelected, !props.active)}
      </Show>
    </span>
  );
}
