import type { JSX } from "solid-js";
import type { OverlayEnginePool } from "./overlay-engine-pool";

/** Why an active overlay session stops. */
export type OverlayDeactivationReason =
  "escape" | "owner-dispose" | "programmatic" | "replacement" | "outside" | "selection";

/** One floating surface opened through the overlay host. */
export interface OverlaySession<P = unknown> {
  readonly id: symbol;
  readonly engine: OverlayEngine<P>;
  /** A specific engine pool, or null for the host's own pool of the engine. */
  readonly pool: OverlayEnginePool<P> | null;
  readonly payload: P;
  close(reason: OverlayDeactivationReason, immediate: boolean): void;
}

/** What the host gives each slot's component; `session` and `open` follow the slot's current lease. */
export interface OverlayEngineProps<P = unknown> {
  readonly session: OverlaySession<P> | undefined;
  readonly open: boolean;
  /** Asks the host to close this slot's session; ignored once the session is no longer the active one. */
  close(reason: OverlayDeactivationReason): void;
  /**
   * Reports the component's exit: "mounted" while it still shows after closing, "unmounted" (the default)
   * when it is gone and the slot may be reused.
   */
  release(state?: "mounted" | "unmounted"): void;
}

/** The component that draws one kind of overlay, instantiated once per slot and reused. */
export interface OverlayEngine<P = unknown> {
  readonly debugName: string;
  readonly component: (props: OverlayEngineProps<P>) => JSX.Element;
  /** Passive engines (tooltips) use the passive channel, so they can show beside a visual overlay. */
  readonly passive: boolean;
}

/** Declares an engine; passive engines (tooltips) take the passive channel. */
export function defineOverlayEngine<P>(
  debugName: string,
  component: (props: OverlayEngineProps<P>) => JSX.Element,
  passive = false,
): OverlayEngine<P> {
  return Object.freeze({ debugName, component, passive });
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the host holds sessions of every engine, each with its own payload
export type AnyOverlaySession = OverlaySession<any>;
