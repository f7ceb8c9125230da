import { createSignal, type Accessor } from "solid-js";

/** A module of a chunk of its own, loaded once on demand. */
export interface ChunkLoader<T> {
  /** The module once it has loaded; undefined before. */
  readonly loaded: Accessor<T | undefined>;
  /** Loads the module once; a failed load is tried again at the next call. */
  load(): Promise<T>;
}

export function chunkLoader<T>(importModule: () => Promise<T>): ChunkLoader<T> {
  const [loaded, setLoaded] = createSignal<T>();
  let loading: Promise<T> | undefined;
  const load = (): Promise<T> => {
    loading ??= importModule().then(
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
  };
  return Object.freeze({ loaded, load });
}
