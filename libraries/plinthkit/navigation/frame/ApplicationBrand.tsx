import { onCleanup, onMount, type JSX } from "solid-js";
import { observeResize } from "../../utils/observers";
import styles from "./DesktopWindowManager.module.css";

export interface ApplicationBrandProps {
  appName?: string | undefined;
  logoUrl?: string | undefined;
  onTitleWidthChange: (width: number) => void;
}

/** The logo above the sidebar and the application name beside it. */
export function ApplicationBrand(props: ApplicationBrandProps): JSX.Element {
  let brand!: HTMLDivElement;
  let icon!: HTMLDivElement;
  const report = (): void =>
    props.onTitleWidthChange(
      Math.max(0, brand.getBoundingClientRect().width - icon.getBoundingClientRect().width),
    );
  onMount(() => {
    report();
    const size = observeResize(brand, report);
    onCleanup(() => size.unsubscribe());
  });
  return (
    <div ref={(element) => (brand = element)} class={styles.applicationBrand} data-drag-region="">
      <div
        ref={(element) => (icon = element)}
        class={styles.applicationBrandIcon}
        data-drag-region=""
        style={props.logoUrl ? { "background-image": `url(${JSON.stringify(props.logoUrl)})` } : undefined}
      />
      <div class={styles.applicationBrandTitle} data-drag-region="">
        {props.appName}
      </div>
    </div>
  );
}
