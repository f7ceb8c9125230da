import { splitProps, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { classNames } from "../class-names";
import { useViewport } from "../layout/ViewportProvider";
import styles from "./PageSection.module.css";

export interface PageSectionProps extends JSX.HTMLAttributes<HTMLDivElement> {
  allowHorizontalScrolling?: boolean;
  bottomSticky?: boolean;
  class?: string;
  children?: JSX.Element;
}

/** A block of a page that stays in view while a wide page scrolls sideways. */
export function PageSection(props: PageSectionProps): JSX.Element {
  const [own, rest] = splitProps(props, ["allowHorizontalScrolling", "bottomSticky", "class", "children"]);
  return (
    <div
      {...rest}
      class={classNames(
        styles.section,
        own.allowHorizontalScrolling && styles.horizontal,
        own.bottomSticky && styles.bottomSticky,
        own.class,
      )}
    >
      {own.children}
    </div>
  );
}

export interface PageActionsProps {
  spacing?: "compact";
  class?: string;
  children?: JSX.Element;
}

/** The row of a page's buttons, a named group. */
export function PageActions(props: PageActionsProps): JSX.Element {
  const viewport = useViewport();
  const messages = useMessages();
  return (
    <PageSection
      role="group"
      aria-label={messages.accessibility.pageActions}
      class={classNames(
        styles.actions,
        props.spacing === "compact" && styles.compact,
        viewport?.mode() === "mobile" && styles.mobile,
        props.class,
      )}
    >
      {props.children}
    </PageSection>
  );
}

/** A raised block on the first background step. */
export function Card(props: { class?: string; children?: JSX.Element }): JSX.Element {
  return <div class={classNames(styles.card, props.class)}>{props.children}</div>;
}
