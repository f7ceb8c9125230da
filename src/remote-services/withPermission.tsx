import type { Component, JSX } from "solid-js";
import { Show } from "solid-js";
import type { PermissionTree } from "../tavix-api/permissionCatalog";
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
    return (
      <Show when={allowed(permissions, props)} fallback={<p role="status">{PERMISSION_DENIED_TEXT}</p>}>
        <Guarded {...props} />
      </Show>
    );
  };
}
