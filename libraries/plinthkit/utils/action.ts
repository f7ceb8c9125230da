import { createSignal, getOwner, onCleanup, untrack } from "solid-js";
import { createActionRunner, type ActionOptions, type ActionState } from "./action-runner";

export interface Action<T> {
  readonly state: () => ActionState<T>;
  pending(): boolean;
  invoke(): Promise<T | undefined>;
  cancel(): void;
  dispose(): void;
}

/** An action runner whose state is a signal; it is disposed with the owner that creates it. */
export function createAction<T>(options: ActionOptions<T>): Action<T> {
  const [state, setState] = createSignal<ActionState<T>>({ status: "idle" });
  const runner = createActionRunner(options, {
    publish: (next) => void setState(() => next),
    untracked: untrack,
  });
  if (getOwner()) onCleanup(runner.dispose);
  return Object.freeze({
    state,
    pending: () => state().status === "pending",
    invoke: runner.invoke,
    cancel: runner.cancel,
    dispose: runner.dispose,
  });
}
