import {
  createContext,
  createEffect,
  createRoot,
  createSignal,
  getOwner,
  on,
  onCleanup,
  untrack,
  useContext,
  type Accessor,
  type JSX,
} from "solid-js";
import { insert } from "solid-js/web";
import { throwCollected } from "./collect-errors";

const MountedContext = createContext<Accessor<boolean>>();
const alwaysMounted: Accessor<boolean> = () => true;

/** "owner": disposed with the owner that created it; "caller": only when its `dispose` is called. */
export type KeepAliveLifetime = "owner" | "caller";

/**
 * Content built once and kept while hidden. `get` builds it on first use; the content reads whether it is
 * shown through `useIsMounted`.
 */
export function KeepAlive<T>(
  build: () => T,
  mounted?: Accessor<boolean>,
  lifetime: KeepAliveLifetime = "owner",
): [get: () => T, dispose: () => void] {
  const creator = getOwner();
  const enclosing = useContext(MountedContext) ?? alwaysMounted;
  const [disposed, setDisposed] = createSignal(false);
  const [callers, setCallers] = createSignal(0);
  const isMounted: Accessor<boolean> = () =>
    !disposed() && enclosing() && (mounted ? mounted() : callers() > 0);
  let built: { value: T } | undefined;
  let disposeRoot: (() => void) | undefined;

  const dispose = (): void => {
    if (untrack(disposed)) return;
    const errors: unknown[] = [];
    try {
      setDisposed(true);
    } catch (error) {
      errors.push(error);
    }
    try {
      disposeRoot?.();
    } catch (error) {
      errors.push(error);
    }
    disposeRoot = undefined;
    throwCollected(errors, "KeepAlive disposal failed.");
  };

  const get = (): T => {
    if (!mounted && getOwner()) {
      setCallers((n) => n + 1);
      onCleanup(() => setCallers((n) => n - 1));
    }
    if (built) return built.value;
    const outcome = createRoot((disposeThis) => {
      disposeRoot = disposeThis;
      const owner = getOwner();
      // The content's own owner answers `useIsMounted` for everything built inside it.
      if (owner) owner.context = { ...owner.context, [MountedContext.id]: isMounted };
      try {
        return { ok: true as const, value: build() };
      } catch (error) {
        return { ok: false as const, error };
      }
    }, creator ?? undefined);
    if (!outcome.ok) {
      try {
        dispose();
      } catch (cleanup) {
        throw new AggregateError([outcome.error, cleanup], "KeepAlive construction and cleanup failed.", {
          cause: cleanup,
        });
      }
      throw outcome.error;
    }
    built = { value: outcome.value };
    return outcome.value;
  };

  if (lifetime === "owner" && creator) onCleanup(dispose);
  return [get, dispose];
}

/** Whether the nearest keep-alive content is shown; always true outside one. */
export function useIsMounted(): Accessor<boolean> {
  return useContext(MountedContext) ?? alwaysMounted;
}

/** Runs the callback each time the nearest keep-alive content is shown, or once at once outside one. */
export function onMounted(callback: () => void): void {
  const mounted = useContext(MountedContext);
  if (!mounted) return void untrack(callback);
  createEffect(
    on(mounted, (now, before) => {
      if (now && !before) untrack(callback);
    }),
  );
}

export interface KeepAlivePortalProps {
  /** @default document.body */
  mount?: Node;
  ref?: (element: HTMLDivElement) => void;
  children?: JSX.Element;
}

/** A portal that leaves its target while the keep-alive content is hidden, keeping its nodes for later. */
export function KeepAlivePortal(props: KeepAlivePortalProps): JSX.Element {
  const mounted = useIsMounted();
  const container = document.createElement("div");
  const parking = document.createDocumentFragment();
  insert(container, () => props.children);
  props.ref?.(container);
  createEffect(() => {
    if (mounted()) (props.mount ?? document.body).appendChild(container);
    else parking.appendChild(container);
  });
  onCleanup(() => container.remove());
  return null;
}
