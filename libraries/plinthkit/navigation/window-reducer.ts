/** The window manager's bookkeeping, over windows of any identity type. */
export interface WindowState<W> {
  /** Section windows first (one per page), then further windows in order of opening. */
  readonly windows: readonly W[];
  readonly pageCount: number;
  readonly current: W | undefined;
  /** Most recently used last. */
  readonly mru: readonly W[];
  /** Previously current windows, most recent last. */
  readonly history: readonly W[];
  readonly closing: ReadonlySet<W>;
  /** Title → how many windows with that title have been shown since the last reset. */
  readonly titleCounts: ReadonlyMap<string, number>;
  readonly titleNumbers: ReadonlyMap<W, number>;
}

export type WindowAction<W> =
  | { readonly type: "reset"; readonly pages: readonly W[] }
  | { readonly type: "append"; readonly window: W }
  | { readonly type: "select"; readonly window: W; readonly history: boolean }
  | { readonly type: "shown"; readonly window: W; readonly title: string }
  | { readonly type: "closing"; readonly windows: readonly W[] }
  | { readonly type: "forget"; readonly window: W }
  | { readonly type: "remove"; readonly window: W; readonly replacement: W | undefined }
  | { readonly type: "back" }
  | { readonly type: "clear" };

export function initialWindowState<W>(): WindowState<W> {
  return {
    windows: [],
    pageCount: 0,
    current: undefined,
    mru: [],
    history: [],
    closing: new Set(),
    titleCounts: new Map(),
    titleNumbers: new Map(),
  };
}

const without = <W>(list: readonly W[], item: W): W[] => list.filter((entry) => entry !== item);

function isOpen<W>(state: WindowState<W>, window: W): boolean {
  return state.windows.includes(window) && !state.closing.has(window);
}

function select<W>(state: WindowState<W>, window: W, history: boolean): WindowState<W> {
  if (!isOpen(state, window)) return state;
  let next = state;
  if (window !== state.current) {
    const previous = state.current;
    const extend = history && previous !== undefined && !state.closing.has(previous);
    next = { ...state, current: window, history: extend ? [...state.history, previous] : state.history };
  }
  return { ...next, mru: [...without(next.mru, window), window] };
}

function remove<W>(state: WindowState<W>, window: W, replacement: W | undefined): WindowState<W> {
  const at = state.windows.indexOf(window);
  if (at < 0) return state;
  const windows = [...state.windows];
  if (at < state.pageCount && replacement !== undefined) windows[at] = replacement;
  else windows.splice(at, 1);
  const closing = new Set(state.closing);
  closing.delete(window);
  const mru = without(state.mru, window);
  const next: WindowState<W> = {
    ...state,
    windows,
    closing,
    mru,
    history: without(state.history, window),
  };
  if (state.current !== window) return next;
  const cleared = { ...next, current: undefined };
  const fallback = [...mru].reverse().find((candidate) => isOpen(cleared, candidate));
  return fallback === undefined ? cleared : select(cleared, fallback, false);
}

function back<W>(state: WindowState<W>): WindowState<W> {
  const history = [...state.history];
  while (history.length > 0) {
    const candidate = history.pop() as W;
    if (candidate !== state.current && isOpen(state, candidate))
      return select({ ...state, history }, candidate, false);
  }
  return { ...state, history };
}

/** The one place where the window manager's bookkeeping changes. */
export function windowReducer<W>(state: WindowState<W>, action: WindowAction<W>): WindowState<W> {
  switch (action.type) {
    case "reset": {
      const fresh = {
        ...initialWindowState<W>(),
        windows: [...action.pages],
        pageCount: action.pages.length,
      };
      const first = action.pages[0];
      return first === undefined ? fresh : select(fresh, first, false);
    }
    case "append":
      return state.windows.includes(action.window)
        ? state
        : { ...state, windows: [...state.windows, action.window] };
    case "select":
      return select(state, action.window, action.history);
    case "shown": {
      const shown = state.titleCounts.get(action.title) ?? 0;
      const titleCounts = new Map(state.titleCounts).set(action.title, shown + 1);
      const titleNumbers = new Map(state.titleNumbers).set(action.window, shown + 1);
      return { ...state, titleCounts, titleNumbers };
    }
    case "closing":
      return { ...state, closing: new Set([...state.closing, ...action.windows]) };
    case "forget": {
      const titleNumbers = new Map(state.titleNumbers);
      titleNumbers.delete(action.window);
      return { ...state, titleNumbers };
    }
    case "remove":
      return remove(state, action.window, action.replacement);
    case "back":
      return back(state);
    case "clear":
      return initialWindowState();
  }
}

/** The title, numbered when more than one window with that title has been shown since the last reset. */
export function displayTitle<W>(state: WindowState<W>, window: W, title: string): string {
  const number = state.titleNumbers.get(window);
  return number !== undefined && (state.titleCounts.get(title) ?? 0) > 1 ? `${title} (${number})` : title;
}

/** Whether some window of the history is still open and is not the current one. */
export function canGoBack<W>(state: WindowState<W>): boolean {
  return state.history.some((window) => window !== state.current && isOpen(state, window));
}
