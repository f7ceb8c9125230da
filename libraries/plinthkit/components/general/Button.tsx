import { children as resolveChildren, Show, splitProps, type JSX } from "solid-js";
import { remToPx } from "../../utils/remToPx";
import { classNames } from "../class-names";
import { LoadingSpinner } from "./LoadingSpinner";
import styles from "./Button.module.css";

export type ButtonColor =
  "primary" | "information" | "success" | "warning" | "danger" | "text" | "text-inherit";
export type ButtonVariant = "filled" | "outlined" | "link";
export type ButtonBorder = "default" | "square" | "round";
export type ButtonSize = "compact" | "small" | "large" | "extra-large";
export type ButtonIconSize = "small" | "default" | "large";

const ICON_PX: Record<ButtonIconSize, number> = { small: 20, default: 24, large: 32 };

const COLOR_CLASS: Record<ButtonColor, string | undefined> = {
  primary: styles.primary,
  information: styles.information,
  success: styles.success,
  warning: styles.warning,
  danger: styles.danger,
  text: styles.text,
  "text-inherit": styles.textInherit,
};
const SIZE_CLASS: Record<ButtonSize, string | undefined> = {
  compact: styles.compact,
  small: styles.small,
  large: styles.large,
  "extra-large": styles.extraLarge,
};

export interface ButtonProps extends Omit<JSX.ButtonHTMLAttributes<HTMLButtonElement>, "onClick"> {
  /** @default "primary" */
  color?: ButtonColor;
  /** @default "filled" */
  variant?: ButtonVariant;
  /** @default "default" */
  border?: ButtonBorder;
  /** @default medium */
  size?: ButtonSize;
  /** A Material Symbols ligature name, or an element. */
  icon?: string | JSX.Element;
  /** @default "default" */
  iconSize?: ButtonIconSize;
  loading?: boolean;
  disabled?: boolean;
  lightText?: boolean;
  noInteractions?: boolean;
  forceEmpty?: boolean;
  onClick?: (event: MouseEvent) => void;
  class?: string;
  children?: JSX.Element;
}

/** The toolkit's button: palette colors, three variants, an optional icon that a spinner replaces while loading. */
export function Button(props: ButtonProps): JSX.Element {
  const [own, native] = splitProps(props, [
    "color",
    "variant",
    "border",
    "size",
    "icon",
    "iconSize",
    "loading",
    "disabled",
    "lightText",
    "noInteractions",
    "forceEmpty",
    "onClick",
    "class",
    "children",
  ]);
  const rem = remToPx();
  const disabled = (): boolean => own.disabled === true || own.loading === true;
  const label = resolveChildren(() => own.children);
  const empty = (): boolean => {
    const content = label.toArray();
    return (
      own.forceEmpty === true || content.length === 0 || content.every((part) => part === "" || part == null)
    );
  };
  const hasIconSlot = (): boolean => "loading" in props || own.icon !== undefined;
  const iconPx = (): number => ICON_PX[own.iconSize ?? "default"];
  const variant = (): ButtonVariant => own.variant ?? "filled";
  return (
    <button
      type="button"
      {...native}
      disabled={disabled()}
      aria-busy={own.loading ? "true" : undefined}
      class={classNames(
        styles.button,
        COLOR_CLASS[own.color ?? "primary"],
        styles[variant()],
        own.border === "square" && styles.square,
        own.border === "round" && styles.round,
        own.size && SIZE_CLASS[own.size],
        empty() && styles.empty,
        own.lightText && styles.light,
        own.noInteractions && styles.noInteractions,
        own.loading && styles.loading,
        own.class,
      )}
      onClick={(event) => {
        if (disabled() || own.noInteractions) return;
        own.onClick?.(event);
      }}
    >
      <Show when={hasIconSlot()}>
        <span
          class={styles.iconSlot}
          style={{ width: `${iconPx()}px`, height: `${iconPx()}px`, "font-size": `${iconPx()}px` }}
        >
          <Show when={own.icon !== undefined}>
            <span class={styles.icon}>
              {typeof own.icon === "string" ? (
                <span class="material-symbols-outlined" style={{ "font-size": "inherit" }} aria-hidden="true">
                  {own.icon}
                </span>
              ) : (
                own.icon
              )}
            </span>
          </Show>
          <span class={styles.spinnerSlot}>
            <Show when={own.loading}>
              <LoadingSpinner size={iconPx() / rem()} />
            </Show>
          </span>
        </span>
      </Show>
      <Show when={!empty()}>{label()}</Show>
    </button>
  );
}

/** A button with an icon and no label. */
export function IconButton(props: Omit<ButtonProps, "forceEmpty">): JSX.Element {
  return <Button {...props} forceEmpty />;
}
