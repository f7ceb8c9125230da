// The sections and every screen behind them are a chunk of their own: the login page neither loads
// nor evaluates them. They load in idle time after the reveal, and a login waits for them, so that
// the first frame after a login already has its sidebar.
import { createSignal } from "solid-js";

export type AppSectionsModule = typeof import("./AppSections");

const [loaded, setLoaded] = createSignal<AppSectionsModule>();
let loading: Promise<AppSectionsModule> | undefined;

/** The sections module once it has loaded; undefined before. */
export const loadedAppSections = loaded;

/** Loads the sections module once; a failed load is tried again at the next call. */
export function loadAppSections(): Promise<AppSectionsModule> {
  loading ??= import("./AppSections").then(
    (module) => {
      setLoaded(() => module);
      return module;
    },
    (error: unknown) => {
      loading = undefined;
      throw error;
    },
  );
  return loading;
}
