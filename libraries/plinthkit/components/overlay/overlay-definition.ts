import { getOwner, onCleanup, type JSX } from "solid-js";
import { signalCell } from "../../utils/signal-cell";
import { useOverlayHost, type OverlayHostApi } from "./overlay-context";
import type { OverlayEngine } from "./overlay-engine";
import { createOverlayEnginePool, type OverlayEnginePool } from "./overlay-engine-pool";

export const OVERLAY_DEFINITION: unique symbol = Symbol.for("plinthkit.overlay-definition") as never;

/** An overlay shared by many users, set up once per host ("host") or once per using component ("owner"). */
export interface OverlayDefinition<TShared, TProps> {
  readonly [OVERLAY_DEFINITION]: true;
  readonly lifetime: "host" | "owner";
  /** Runs in a reactive root; returns the shared value. */
  setup(): TShared;
  render(shared: TShared, props: TProps): JSX.Element;
}

/** What `defineOverlay` takes: a definition without its mark. */
export type OverlayDeclaration<TShared, TProps> = Omit<
  OverlayDefinition<TShared, TProps>,
  typeof OVERLAY_DEFINITION
>;

/** Marks a declaration as an overlay definition that `useOverlay` accepts. */
export function defineOverlay<TShared, TProps>(
  declaration: OverlayDeclaration<TShared, TProps>,
): OverlayDefinition<TShared, TProps> {
  return Object.freeze({ ...declaration, [OVERLAY_DEFINITION]: true as const });
}

/** Registers the definition with the nearest host for the caller and returns its render function. */
export function useOverlay<TShared, TProps>(
  definition: OverlayDefinition<TShared, TProps>,
): (props: TProps) => JSX.Element {
  const owner = getOwner();
  if (!owner) throw new Error("plinthkit: useOverlay must be called inside a Solid owner.");
  const host = useOverlayHost();
  const registration = host.register(definition as OverlayDefinition<TShared, never>, owner);
  if (definition.lifetime === "owner") onCleanup(registration.dispose);
  return (props) => definition.render(registration.value, props);
}

export interface SharedOverlayPool<P> {
  acquire(host: OverlayHostApi): { readonly pool: OverlayEnginePool<P>; release(): void };
  dispose(): void;
}

interface Shared<P> {
  pool: OverlayEnginePool<P>;
  users: number;
}

/** One engine pool per host for the given engine, counted by its users; the last release disposes it. */
export function createSharedOverlayPool<P>(engine: OverlayEngine<P>, keep = false): SharedOverlayPool<P> {
  const byHost = new WeakMap<OverlayHostApi, Shared<P>>();
  const live = new Set<Shared<P>>();
  let disposed = false;

  return Object.freeze({
    acquire: (host: OverlayHostApi) => {
      if (disposed) throw new Error("Select resource has been disposed");
      let shared = byHost.get(host.identity);
      // A pool that its host disposed is replaced on the next use.
      if (!shared || shared.pool.disposed) {
        shared = { pool: createOverlayEnginePool(engine, host, signalCell), users: 0 };
        byHost.set(host.identity, shared);
        live.add(shared);
      }
      const own = shared;
      own.users++;
      let released = false;
      return Object.freeze({
        pool: own.pool,
        release: () => {
          if (released) return;
          released = true;
          if (--own.users > 0 || keep) return;
          live.delete(own);
          if (byHost.get(host.identity) === own) byHost.delete(host.identity);
          own.pool.dispose();
        },
      });
    },
    dispose: () => {
      if (disposed) return;
      disposed = true;
      for (const shared of live) shared.pool.dispose();
      live.clear();
    },
  });
}
