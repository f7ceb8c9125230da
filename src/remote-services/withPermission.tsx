import type { Component, JSX } from "solid-js";
import { Show, createMemo } from "solid-js";
import type { PermissionTree } from "../tavix-api/permissionCatalog";
import { useReconnecting } from "./loginState";
import { usePermissions } from "./sessionContext";

export const PERMISSION_DENIED_TEXT = "Non hai il permesso di accedere a questa pagina.";

/** The component while the predicate allows it, else a short refusal. */
export function withPermission<P extends object>(
  component: Component<P>,
  allowed: (permissions: PermissionTree, props: P) => boolean,
): Component<P> {
  const Guarded = component;
  return (props: P): JSX.Element => {
    const permissions = usePermissions();
    const reconnecting = useReconnecting();
    // Keeping the last decision keeps the guarded page, and what the user typed in it.
    const granted = createMemo<boolean | undefined>((previous) =>
      reconnecting() && previous !== undefined ? previous : allowed(permissions, props),
    );
    return (
      <Show when={granted()} fallback={<p role="status">{PERMISSION_DENIED_TEXT}</p>}>
        <Guarded {...props} />
      </Show>
    );
  };
}
