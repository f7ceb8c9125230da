// The sections and every screen behind them are a chunk of their own: the login page neither loads
// nor evaluates them. They load in idle time after the reveal, and a login waits for them, so that
// the first frame after a login already has its sidebar. The forms' layout classes come first, so that
// the screens' own rules follow them as they always have.
import { loadLayoutClasses } from "@vantrel/plinthkit";
import { chunkLoader } from "./chunk-loader";

export type AppSectionsModule = typeof import("./AppSections");

const sections = chunkLoader(() => loadLayoutClasses().then(() => import("./AppSections")));

/** The sections module once it has loaded; undefined before. */
export const loadedAppSections = sections.loaded;

/** Loads the sections module once; a failed load is tried again at the next call. */
export const loadAppSections = sections.load;
