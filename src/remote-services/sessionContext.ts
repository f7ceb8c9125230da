import { batch, createContext, createSignal, useContext, type Accessor } from "solid-js";
import { createStore, reconcile } from "solid-js/store";
import { createPermissionCatalog, type PermissionTree } from "../tavix-api/permissionCatalog";
import type { UserSession } from "../tavix/openSession";
import { SESSION_CONTEXT_MISSING } from "./errors";

export interface SessionContextValue {
  readonly info: Accessor<UserSession | null>;
  /** Reactive; all flags false while no session is open. */
  readonly permissions: PermissionTree;
  readonly logout: () => void;
}

export interface SessionState {
  readonly context: SessionContextValue;
  /** Sets the session; only the permission flags that change notify their readers. */
  replace(session: UserSession | null): void;
}

export function createSessionState(logout: () => void): SessionState {
  const [info, setInfo] = createSignal<UserSession | null>(null);
  const [permissions, setPermissions] = createStore<PermissionTree>(createPermissionCatalog());
  const replace = (session: UserSession | null): void => {
    // One batch, so no reader sees the new session with the old permissions.
    batch(() => {
      setInfo(() => session);
      setPermissions(reconcile(session?.permissions ?? createPermissionCatalog()));
    });
  };
  return Object.freeze({ context: Object.freeze({ info, permissions, logout }), replace });
}

export const SessionContext = createContext<SessionContextValue>();

export function useSession(): SessionContextValue {
  const context = useContext(SessionContext);
  if (!context) throw new Error(SESSION_CONTEXT_MISSING);
  return context;
}

export const useSessionInfo = (): Accessor<UserSession | null> => useSession().info;
export const usePermissions = (): PermissionTree => useSession().permissions;
export const useLogout = (): (() => void) => useSession().logout;
