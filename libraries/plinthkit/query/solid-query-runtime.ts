import { batch } from "solid-js";
import { createStore, reconcile, unwrap } from "solid-js/store";
import { platformEnvironment, rethrowLater, type QueryRuntime, type QueryStore } from "./query-runtime";

type PathSetter = (...path: unknown[]) => void;

function solidStore(initial: object): QueryStore {
  const [state, setState] = createStore(initial);
  const set = setState as unknown as PathSetter;
  return {
    get data() {
      return state;
    },
    get raw() {
      return unwrap(state);
    },
    replace(value, rowKey, merge) {
      set(reconcile(value, { key: rowKey, merge }));
    },
    replaceRows(value, indexes) {
      for (const index of indexes) set(index, reconcile(value[index], { key: null }));
    },
  };
}

/** The cache's runtime on SolidJS: batches and stores with reconciliation. */
export const solidQueryRuntime: QueryRuntime = Object.freeze({
  batch,
  createStore: solidStore,
  reportError: rethrowLater,
  environment: platformEnvironment,
});
