import { Show, splitProps, type JSX } from "solid-js";
import { useMessages } from "../../locales/LocaleProvider";
import { createAction } from "../../utils/action";
import { ActionButton } from "../general/ActionButton";
import type { ButtonColor } from "../general/Button";
import { useViewport } from "../layout/ViewportProvider";
import { Popup, type PopupProps } from "./Popup";

export interface DialogProps extends Omit<PopupProps, "footer" | "closeLabel" | "layoutMode" | "viewport"> {
  /** Adds the footer's save button, which runs it as an action. */
  onSave?: (signal: AbortSignal) => unknown;
  saveDisabled?: boolean;
  saveLoading?: boolean;
  /** @default the catalogue's save label */
  saveLabel?: string;
  /** @default "save" */
  saveIcon?: string;
  /** @default "primary" */
  saveColor?: ButtonColor;
  /** Returning true marks a failed save handled. */
  onError?: (error: unknown) => unknown;
}

/** A popup that follows the window's layout, with a save button in its footer when it can save. */
export function Dialog(props: DialogProps): JSX.Element {
  const [own, popup] = splitProps(props, [
    "onSave",
    "saveDisabled",
    "saveLoading",
    "saveLabel",
    "saveIcon",
    "saveColor",
    "onError",
  ]);
  const messages = useMessages();
  const viewport = useViewport();
  const save = createAction<unknown>({
    run: (signal) => own.onSave?.(signal),
    onError: (error) => own.onError?.(error),
  });
  return (
    <Popup
      {...popup}
      closeLabel={messages.accessibility.close}
      layoutMode={viewport?.mode()}
      viewport={viewport?.viewport()}
      footer={
        <Show when={own.onSave}>
          <ActionButton
            action={save}
            icon={own.saveIcon ?? "save"}
            color={own.saveColor ?? "primary"}
            disabled={own.saveDisabled}
            loading={own.saveLoading}
          >
            {own.saveLabel ?? messages.accessibility.save}
          </ActionButton>
        </Show>
      }
    />
  );
}
