import { createContext, useContext, type Accessor } from "solid-js";

// Whether a user is logged in, which stays true while a dropped connection is retried with the same
// credentials (the session itself is gone meanwhile). Internal to the session layer.
export const LoginStateContext = createContext<Accessor<boolean>>(() => false);

export const useLoggedIn = (): Accessor<boolean> => useContext(LoginStateContext);
