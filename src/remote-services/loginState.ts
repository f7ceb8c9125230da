import { createContext, useContext, type Accessor } from "solid-js";
import { useSessionInfo } from "./sessionContext";

// Whether a user is logged in, which stays true while a dropped connection is retried with the same
// credentials (the session itself is gone meanwhile).
export const LoginStateContext = createContext<Accessor<boolean>>(() => false);

/**
 * True while a dropped connection is logged in again: the user has not left, but there is no session.
 * What the user sees keeps its last state meanwhile, so a reconnection closes no window.
 */
export function useReconnecting(): Accessor<boolean> {
  const loggedIn = useContext(LoginStateContext);
  const session = useSessionInfo();
  return () => loggedIn() && session() === null;
}
