import type { JSX } from "solid-js";
import { InputText } from "@vantrel/plinthkit";

export interface PasswordInputProps {
  readonly label: string;
  readonly value: string;
  readonly onValueChange: (value: string) => void;
  /** @default "new-password" */
  readonly autocomplete?: "new-password" | "current-password";
  readonly readonly?: boolean;
}

/** A password field of the user screens: masked, and offered to the browser's password manager as such. */
export function PasswordInput(props: PasswordInputProps): JSX.Element {
  return (
    <InputText
      label={props.label}
      type="password"
      autocomplete={props.autocomplete ?? "new-password"}
      value={props.value}
      readonly={props.readonly}
      onValueChange={(value) => props.onValueChange(value)}
    />
  );
}
