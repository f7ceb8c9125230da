import type { JSX } from "solid-js";
import { Dialog, type ButtonColor } from "@vantrel/plinthkit";
import type { EditorPopupState } from "./createEditorPopupState";

export { createEditorPopupState } from "./createEditorPopupState";
export type { EditorPopupState, EditorPopupUpdate } from "./createEditorPopupState";

export interface SettingsEditorPopupProps<T> {
  state: EditorPopupState<T>;
  title?: JSX.Element;
  /** @default "large" */
  size?: "small" | "medium" | "large";
  /** Without it the popup has no save button. */
  onSave?: () => unknown;
  saveDisabled?: boolean;
  saveLoading?: boolean;
  saveLabel?: string;
  saveIcon?: string;
  saveColor?: ButtonColor;
  children?: JSX.Element;
}

/** The editor popup of the settings screens, open while its state is open. */
export function SettingsEditorPopup<T>(props: SettingsEditorPopupProps<T>): JSX.Element {
  return (
    <Dialog
      isOpen={props.state.isOpen()}
      onOpenChange={(open) => {
        if (!open) props.state.requestClose();
      }}
      onAfterClose={() => props.state.finishClose()}
      title={props.title}
      size={props.size ?? "large"}
      onSave={props.onSave && (() => props.onSave?.())}
      saveDisabled={props.saveDisabled}
      saveLoading={props.saveLoading}
      saveLabel={props.saveLabel}
      saveIcon={props.saveIcon}
      saveColor={props.saveColor}
    >
      {props.children}
    </Dialog>
  );
}
