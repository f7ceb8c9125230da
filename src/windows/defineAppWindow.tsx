import { Show, type Component, type JSX } from "solid-js";
import { defineWindow, Page, PageSection, type WindowBuilder } from "@vantrel/plinthkit";
import { usePermissions, withPermission } from "../remote-services";
import type { PermissionTree } from "../tavix-api/permissionCatalog";
import { logPrefetchFailure } from "../tavix/prefetchServerQuery";
import {
  argumentProblem,
  type ArgumentShape,
  type NoArguments,
  type WindowArguments,
} from "./windowArguments";

/** The three kinds of window a form serves: a new record, a change, a read-only view. */
export type FormKind = "insert" | "update" | "view";

export type WindowGuard<TArgs> = (permissions: PermissionTree, args: TArgs | undefined) => boolean;

/** The guard of the windows that every logged-in user may open. */
export const everyUser = (): boolean => true;

/** What a window's page receives: its default props and its arguments, already checked. */
export type WindowPageProps<TArgs, TProps extends object = object> = TProps & { readonly args: TArgs };

export interface AppWindowDefinition<S extends ArgumentShape | NoArguments, TProps extends object> {
  readonly title: string | ((args: WindowArguments<S> | undefined) => string);
  readonly guard: WindowGuard<WindowArguments<S>>;
  readonly args: S;
  readonly page: Component<WindowPageProps<WindowArguments<S>, TProps>>;
  /** Warms the cache; runs only with arguments that fit and when the guard lets the user in. */
  readonly prefetch?: (args: WindowArguments<S>, permissions: PermissionTree) => void;
  readonly defaultProps?: TProps;
}

/** What a window definition declares, for the checks that cover every window. */
export interface WindowDescription {
  readonly title: (args: unknown) => string;
  readonly guard: (permissions: PermissionTree, args: unknown) => boolean;
  readonly args: ArgumentShape | NoArguments;
  readonly prefetches: boolean;
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the registry holds windows of every argument shape
const descriptions = new WeakMap<WindowBuilder<any>, WindowDescription>();

/** The declaration behind a window made by `defineAppWindow`; undefined for any other window. */
export function describeWindow<TArgs>(builder: WindowBuilder<TArgs>): WindowDescription | undefined {
  return descriptions.get(builder);
}

export const NOT_FOUND_TEXT = "Impossibile aprire la pagina: elemento non trovato.";
export const PENDING_PAGE_TEXT = "Questa pagina non è ancora disponibile.";

/** The page of a window whose screen is not built yet: its title and a short note. */
export function PendingPage(props: { readonly title: string }): JSX.Element {
  return (
    <Page>
      <PageSection>
        <h1>{props.title}</h1>
        <p>{PENDING_PAGE_TEXT}</p>
      </PageSection>
    </Page>
  );
}

function NotFoundPage(props: { readonly title: string }): JSX.Element {
  return (
    <Page>
      <PageSection>
        <h1>{props.title}</h1>
        <p role="alert">{NOT_FOUND_TEXT}</p>
      </PageSection>
    </Page>
  );
}

/**
 * A window of the application: its title, its guard (which may read the arguments), the shape of its
 * arguments, its page and its prefetch. Arguments that do not fit the shape (a caller that left one
 * out) open a "not found" page instead of a blank one; a prefetch that throws is logged and the window
 * opens as usual.
 */
export function defineAppWindow<S extends ArgumentShape | NoArguments, TProps extends object = object>(
  definition: AppWindowDefinition<S, TProps>,
): WindowBuilder<WindowArguments<S>> {
  type TArgs = WindowArguments<S>;
  const { title, guard, args: shape, page, prefetch, defaultProps } = definition;
  const titleOf = (args: TArgs | undefined): string => (typeof title === "function" ? title(args) : title);
  const Guarded = withPermission(page, (permissions, props: WindowPageProps<TArgs, TProps>) =>
    guard(permissions, props.args),
  );
  const Checked = (props: TProps & { args: TArgs | undefined }): JSX.Element => {
    const problem = (): string | null => argumentProblem(shape, props.args);
    return (
      <Show when={problem() === null} fallback={<NotFoundPage title={titleOf(props.args)} />}>
        <Guarded {...(props as WindowPageProps<TArgs, TProps>)} />
      </Show>
    );
  };
  const runPrefetch = prefetch
    ? (args: TArgs | undefined): void => {
        try {
          if (argumentProblem(shape, args) !== null) return;
          const permissions = usePermissions();
          if (!guard(permissions, args)) return;
          prefetch(args as TArgs, permissions);
        } catch (error) {
          logPrefetchFailure(`the window "${titleOf(args)}"`, error);
        }
      }
    : undefined;
  const builder = defineWindow<TArgs, TProps>(title, Checked, runPrefetch, defaultProps);
  descriptions.set(
    builder,
    Object.freeze({
      title: (args: unknown) => titleOf(args as TArgs | undefined),
      guard: (permissions: PermissionTree, args: unknown) => guard(permissions, args as TArgs | undefined),
      args: shape,
      prefetches: prefetch !== undefined,
    }),
  );
  return builder;
}

/** True when any flag of a permission area is set. */
export const anyFlag = (area: Readonly<Record<string, boolean>>): boolean =>
  Object.values(area).some(Boolean);
