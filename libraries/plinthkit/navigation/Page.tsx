import { createEffect, createSignal, onCleanup, Show, splitProps, type JSX } from "solid-js";
import { createAction } from "../utils/action";
import { KeepAlivePortal, onMounted } from "../utils/KeepAlive";
import { useCurrentWindow, useWindowLayout } from "./window-contexts";
import { classNames } from "../components/class-names";
import { componentTexts } from "../components/component-texts";
import { ActionButton } from "../components/general/ActionButton";
import styles from "./Page.module.css";

export interface PagePrimaryAction {
  onClick: () => unknown;
  disabled?: boolean;
  /** @default "save" */
  icon?: string;
  /** @default the catalogue's save text */
  label?: string;
}

export interface PageSurfaceProps extends JSX.HTMLAttributes<HTMLDivElement> {
  class?: string;
  children?: JSX.Element;
}

/** The column that holds a page's sections. */
export function PageSurface(props: PageSurfaceProps): JSX.Element {
  const [own, rest] = splitProps(props, ["class", "children"]);
  return (
    <div {...rest} class={classNames(styles.surface, own.class)}>
      {own.children}
    </div>
  );
}

export interface PageProps {
  fabOnSave?: () => unknown;
  fabDisabled?: boolean;
  primaryAction?: PagePrimaryAction;
  class?: string;
  style?: JSX.CSSProperties;
  children?: JSX.Element;
}

/** A window's page; with a save handler or a primary action it shows a floating action button. */
export function Page(props: PageProps): JSX.Element {
  const handler = (): (() => unknown) | undefined => props.primaryAction?.onClick ?? props.fabOnSave;
  const [everShown, setEverShown] = createSignal(false);
  const [windowHidden, setWindowHidden] = createSignal(false);
  const layout = useWindowLayout();
  const currentWindow = useCurrentWindow();
  if (currentWindow) onCleanup(currentWindow.onHide(() => setWindowHidden(true)));
  // Once shown, the button stays in the tree and is only hidden while no handler exists.
  createEffect(() => void (handler() && setEverShown(true)));
  onMounted(() => setWindowHidden(false));
  const action = createAction({ run: () => handler()?.() });
  const label = (): string | undefined => props.primaryAction?.label;
  return (
    <PageSurface class={classNames(handler() && styles.withFab, props.class)} style={props.style}>
      {props.children}
      <Show when={everShown()}>
        <KeepAlivePortal mount={layout.portalMount ?? document.body}>
          <ActionButton
            action={action}
            class={classNames(
              styles.fab,
              label() ? styles.pill : undefined,
              windowHidden() && styles.faded,
              !handler() && styles.absent,
            )}
            style={{ "--fab-bottom-inset": layout.bottomInset, "--fab-right-inset": layout.rightInset }}
            icon={props.primaryAction?.icon ?? "save"}
            iconSize="large"
            size={label() ? "large" : "extra-large"}
            border={label() ? "default" : "round"}
            title={label() ?? componentTexts.accessibility.save}
            aria-label={label() ?? componentTexts.accessibility.save}
            disabled={props.fabDisabled === true || props.primaryAction?.disabled === true}
          >
            {label()}
          </ActionButton>
        </KeepAlivePortal>
      </Show>
    </PageSurface>
  );
}
