import { createEffect, createSignal, getOwner, onCleanup, splitProps, type JSX } from "solid-js";
import type { Action } from "../../utils/action";
import { Button, type ButtonProps } from "./Button";

export interface ActionButtonProps<T> extends Omit<ButtonProps, "onClick" | "type"> {
  action: Action<T>;
  loading?: boolean;
  /** @default true */
  showLoading?: boolean;
}

const reportGlobally = (error: unknown): void => {
  if (typeof globalThis.reportError === "function") globalThis.reportError(error);
  else
    setTimeout(() => {
      throw error;
    });
};

/**
 * A button that runs an action: disabled and spinning while it is pending; a failure reaches the nearest
 * error boundary, or the global handler once the button is gone.
 */
export function ActionButton<T>(props: ActionButtonProps<T>): JSX.Element {
  const [own, rest] = splitProps(props, ["action", "loading", "showLoading", "disabled"]);
  const [failure, setFailure] = createSignal<{ error: unknown }>();
  let disposed = !getOwner();
  onCleanup(() => (disposed = true));
  // Thrown from an effect of the button's owner, so that the error boundary above receives it.
  createEffect(() => {
    const failed = failure();
    if (failed) throw failed.error;
  });
  const pending = (): boolean => own.action.pending();
  return (
    <Button
      {...rest}
      type="button"
      disabled={own.disabled === true || pending()}
      loading={own.loading === true || (pending() && own.showLoading !== false)}
      onClick={() => {
        own.action.invoke().catch((error: unknown) => {
          if (disposed) reportGlobally(error);
          else setFailure({ error });
        });
      }}
    />
  );
}
