import type { JSX } from "solid-js";
import { Popconfirm } from "./Popconfirm";
import { popupTexts } from "./popup-texts";

export interface DeleteConfirmProps {
  title?: JSX.Element;
  content?: JSX.Element;
  /** Runs the deletion; the popover stays locked open until it settles. */
  confirm: (signal: AbortSignal) => unknown;
  disabled?: boolean;
  trigger: (ref: (element: HTMLElement) => void) => JSX.Element;
}

/** The application's confirmation before deleting, with a warning icon and a danger button. */
export function DeleteConfirm(props: DeleteConfirmProps): JSX.Element {
  return (
    <Popconfirm
      title={props.title}
      content={props.content}
      icon="warning"
      iconColor="warning"
      abortText={popupTexts.abort}
      confirmText={popupTexts.delete}
      confirmColor="danger"
      onConfirm={props.confirm}
      openOnClick={!props.disabled}
      trigger={props.trigger}
    />
  );
}
