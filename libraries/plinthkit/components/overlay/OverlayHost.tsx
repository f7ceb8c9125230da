import {
  batch,
  createRoot,
  For,
  getOwner,
  onCleanup,
  runWithOwner,
  untrack,
  useContext,
  type JSX,
  type Owner,
} from "solid-js";
import { Portal } from "solid-js/web";
import { signalCell } from "../../utils/signal-cell";
import { OverlayHostContext, type OverlayHostApi, type OverlayRegistration } from "./overlay-context";
import type { OverlayDefinition } from "./overlay-definition";
import type { OverlayEngineProps } from "./overlay-engine";
import type { AnyOverlayEnginePool, OverlaySlotPayload } from "./overlay-engine-pool";
import { createOverlayHostCore } from "./overlay-host-core";
import type { OverlaySlot } from "./overlay-instance-pool";
import styles from "./OverlayHost.module.css";

function setUp<T>(definition: OverlayDefinition<T, never>, owner: Owner | null): OverlayRegistration<T> {
  let disposeRoot = (): void => undefined;
  const outcome = createRoot((dispose) => {
    disposeRoot = dispose;
    try {
      return { ok: true as const, value: untrack(() => definition.setup()) };
    } catch (error) {
      return { ok: false as const, error };
    }
  }, owner ?? undefined);
  if (!outcome.ok) {
    try {
      disposeRoot();
    } catch (cleanup) {
      throw new AggregateError([outcome.error, cleanup], "Overlay registration cleanup failed", {
        cause: cleanup,
      });
    }
    throw outcome.error;
  }
  let disposed = false;
  return Object.freeze({
    value: outcome.value,
    dispose: () => {
      if (disposed) return;
      disposed = true;
      disposeRoot();
    },
  });
}

function SlotView(props: {
  pool: AnyOverlayEnginePool;
  slot: OverlaySlot<OverlaySlotPayload<unknown>>;
}): JSX.Element {
  const slot = props.slot;
  const engineProps: OverlayEngineProps<unknown> = {
    get session() {
      return slot.value()?.session;
    },
    get open() {
      return slot.open();
    },
    close: (reason) => slot.value()?.requestClose(reason),
    release: (state = "unmounted") => props.pool.report(props.slot, state),
  };
  return untrack(() => props.pool.definition.component(engineProps));
}

/** Renders every floating surface of one application root; mount exactly one per root. */
export function OverlayHost(props: { children?: JSX.Element }): JSX.Element {
  if (useContext(OverlayHostContext)) {
    throw new Error(
      "plinthkit: OverlayHost cannot be nested. Mount exactly one OverlayHost for each Solid application root.",
    );
  }
  const core = createOverlayHostCore({ cells: signalCell, batch });
  const hostOwner = getOwner();
  const shared = new Map<OverlayDefinition<unknown, never>, OverlayRegistration<unknown>>();

  const register = <T,>(
    definition: OverlayDefinition<T, never>,
    owner: Owner | null,
  ): OverlayRegistration<T> => {
    if (core.disposed) throw new Error("plinthkit: cannot register an overlay on a disposed host.");
    if (definition.lifetime === "host") {
      const known = shared.get(definition as OverlayDefinition<unknown, never>);
      if (known) return { value: known.value as T, dispose: () => undefined };
      const registration = setUp(definition, hostOwner);
      shared.set(definition as OverlayDefinition<unknown, never>, registration);
      core.onDispose(registration.dispose);
      return { value: registration.value, dispose: () => undefined };
    }
    const registration = setUp(definition, owner);
    if (owner) runWithOwner(owner, () => onCleanup(registration.dispose));
    return registration;
  };

  const api: OverlayHostApi = Object.freeze({
    active: () => core.active(),
    activate: core.activate,
    release: core.release,
    deactivate: core.deactivate,
    register,
    attachPool: core.attachPool,
    diagnostics: core.diagnostics,
    get identity() {
      return api;
    },
  });
  onCleanup(() => core.dispose());

  return (
    <OverlayHostContext.Provider value={api}>
      {props.children}
      <Portal>
        <div class={styles.container} data-plinthkit-overlay-host="">
          <For each={core.pools()}>
            {(pool) => <For each={pool.slots()}>{(slot) => <SlotView pool={pool} slot={slot} />}</For>}
          </For>
        </div>
      </Portal>
    </OverlayHostContext.Provider>
  );
}
