import { getOwner, onCleanup, type Component } from "solid-js";
import { CurrentWindowContext } from "./window-contexts";
import { formatPageLink, registerPageLink } from "./page-links";
import { PageLinkError } from "./PageLinkError";
import type { WindowBuilder, WindowHandle, WindowInstance, WindowManagerObject } from "./window-types";

export interface WindowDefinitionOptions<TArgs> {
  /** Warms the query cache for a window with these arguments. */
  prefetch?: (args: TArgs | undefined) => void;
  /** The window's page-link name: lowercase, unique on the page. */
  pageLinkId?: string;
  /** Turns a link's JSON arguments into window arguments; throws when they are not valid. */
  parseLinkArgs?: (linkArgs: unknown) => TArgs;
  /** Turns window arguments into the JSON arguments of a link. @default the arguments themselves */
  toLinkArgs?: (args: TArgs) => unknown;
}

export type WindowComponentProps<TArgs, TProps> = TProps & { args: TArgs | undefined };

const noop = (): void => {};
const nothing = (): null => null;

/** Adds a callback to a list; the remover swaps the last callback into its place, and only once. */
function addCallback(list: (() => void)[], callback: () => void): () => void {
  const entry = (): void => callback();
  list.push(entry);
  return () => {
    const at = list.indexOf(entry);
    if (at < 0) return;
    const last = list.pop();
    if (last && at < list.length) list[at] = last;
  };
}

/** A window's title, or a function of its arguments for a window whose title follows them. */
export type WindowTitle<TArgs> = string | ((args: TArgs | undefined) => string);

function createInstance<TArgs, TProps extends object>(
  title: WindowTitle<TArgs>,
  component: Component<WindowComponentProps<TArgs, TProps>>,
  args: TArgs | undefined,
  defaultProps: TProps | undefined,
  manager: WindowManagerObject,
): WindowInstance {
  let disposing = false;
  const onHide: (() => void)[] = [];
  const onBeforeClose: (() => void)[] = [];
  const windowPub: WindowHandle = Object.freeze({
    show: () => {
      if (!disposing) manager.show(instance);
    },
    close: () => {
      if (!disposing) manager.close(instance);
    },
    onHide: (callback: () => void) => (disposing ? noop : addCallback(onHide, callback)),
    onBeforeClose: (callback: () => void) => (disposing ? noop : addCallback(onBeforeClose, callback)),
  });
  const Content = component;
  const instance: WindowInstance = {
    id: 0,
    visited: false,
    title: typeof title === "function" ? title(args) : title,
    element: () => (
      <CurrentWindowContext.Provider value={instance}>
        <Content {...((defaultProps ?? {}) as TProps)} args={args} />
      </CurrentWindowContext.Provider>
    ),
    scrollX: 0,
    scrollY: 0,
    onHide,
    onBeforeClose,
    flagAsDisposing: () => {
      disposing = true;
      instance.element = nothing;
    },
    windowPub,
  };
  return instance;
}

/**
 * Declares a window: its title (or the function of its arguments that gives it), its component (already wrapped in the permission guard) and either its
 * prefetch or its options, then the props every instance receives besides `args`.
 */
export function defineWindow<TArgs = undefined, TProps extends object = object>(
  title: WindowTitle<TArgs>,
  component: Component<WindowComponentProps<TArgs, TProps>>,
  prefetchOrOptions?: ((args: TArgs | undefined) => void) | WindowDefinitionOptions<TArgs>,
  defaultProps?: TProps,
): WindowBuilder<TArgs> {
  const options: WindowDefinitionOptions<TArgs> =
    typeof prefetchOrOptions === "function" ? { prefetch: prefetchOrOptions } : (prefetchOrOptions ?? {});
  const { pageLinkId, toLinkArgs } = options;
  const pageKey =
    pageLinkId === undefined
      ? undefined
      : (args: TArgs | undefined) =>
          formatPageLink(pageLinkId, args === undefined || !toLinkArgs ? args : toLinkArgs(args));
  let disposePageLink = noop;
  const builder: WindowBuilder<TArgs> = Object.freeze({
    getNewInstance: (args: TArgs | undefined, manager: WindowManagerObject) =>
      createInstance(title, component, args, defaultProps, manager),
    _prefetch: options.prefetch ?? noop,
    ...(pageLinkId === undefined ? {} : { pageLinkId, pageKey }),
    href: (args?: TArgs) => {
      if (!pageKey) throw new PageLinkError("unregistered", "This window has no page link ID.");
      return pageKey(args);
    },
    disposePageLink: () => disposePageLink(),
  });
  if (pageLinkId !== undefined) {
    const parse = options.parseLinkArgs;
    disposePageLink = registerPageLink(pageLinkId, builder, parse && ((linkArgs) => parse(linkArgs)));
    if (getOwner()) onCleanup(disposePageLink);
  }
  return builder;
}
