import type { Component, JSX } from "solid-js";
import { Show, createMemo } from "solid-js";
import type { PermissionTree } from "../tavix-api/permissionCatalog";
import { useLoggedIn } from "./loginState";
import { useSession } from "./sessionContext";

export const PERMISSION_DENIED_TEXT = "Non hai il permesso di accedere a questa pagina.";

/** The component while the predicate allows it, else a short refusal. */
export function withPermission<P extends object>(
  component: Component<P>,
  allowed: (permissions: PermissionTree, props: P) => boolean,
): Component<P> {
  const Guarded = component;
  return (props: P): JSX.Element => {
    const session = useSession();
    const loggedIn = useLoggedIn();
    // While a dropped connection is retried the session is gone; keeping the last decision keeps the
    // guarded page, and what the user typed in it, until the session is back or the user logs out.
    const granted = createMemo<boolean | undefined>((previous) =>
      loggedIn() && session.info() === null && previous !== undefined
        ? previous
        : allowed(session.permissions, props),
    );
    return (
      <Show when={granted()} fallback={<p role="status">{PERMISSION_DENIED_TEXT}</p>}>
        <Guarded {...props} />
      </Show>
    );
  };
}
