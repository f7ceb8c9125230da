import type { JSX } from "solid-js";
import { DeleteConfirm, IconButton } from "@vantrel/plinthkit";

/** A danger icon button that deletes only once its confirmation is accepted. */
export function ConfirmedDelete(props: {
  label: string;
  title: string;
  content: string;
  disabled?: boolean;
  confirm: () => unknown;
}): JSX.Element {
  return (
    <DeleteConfirm
      title={props.title}
      content={props.content}
      disabled={props.disabled}
      confirm={() => props.confirm()}
      trigger={(ref) => (
        <IconButton
          ref={ref}
          icon="delete"
          color="danger"
          variant="link"
          title={props.label}
          aria-label={props.label}
          disabled={props.disabled}
        />
      )}
    />
  );
}
