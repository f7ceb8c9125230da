import type { Component } from "solid-js";
import type { WindowBuilder } from "@vantrel/plinthkit";
import type { PermissionTree } from "../tavix-api/permissionCatalog";
import { defineAppWindow, type FormKind, type WindowPageProps } from "./defineAppWindow";
import type { ArgumentShape, NoArguments, WindowArguments } from "./windowArguments";

/** What a form's page receives besides its arguments: which of the three windows it is. */
export interface FormWindowProps {
  readonly kind: FormKind;
  readonly title: string;
}

type Guard = (permissions: PermissionTree) => boolean;

export interface FormWindowsDefinition<I extends ArgumentShape | NoArguments, S extends ArgumentShape> {
  readonly titles: Readonly<Record<FormKind, string>>;
  /** The one form page of the three windows. */
  readonly page: Component<WindowPageProps<WindowArguments<I> | WindowArguments<S>, FormWindowProps>>;
  /** The arguments of a new record's window, and of the change and view of a stored one. */
  readonly insertArgs: I;
  readonly storedArgs: S;
  readonly canInsert: Guard;
  /** Reading a stored record: the view needs it, the change needs it with `canUpdate`. */
  readonly canRead: Guard;
  readonly canUpdate: Guard;
  readonly prefetchInsert?: (args: WindowArguments<I>) => void;
  readonly prefetchStored?: (args: WindowArguments<S>) => void;
}

export interface FormWindows<I extends ArgumentShape | NoArguments, S extends ArgumentShape> {
  readonly insert: WindowBuilder<WindowArguments<I>>;
  readonly update: WindowBuilder<WindowArguments<S>>;
  readonly view: WindowBuilder<WindowArguments<S>>;
}

/** The insert, update and view windows of one form, each with the guard and static kind of its own. */
export function defineFormWindows<I extends ArgumentShape | NoArguments, S extends ArgumentShape>(
  form: FormWindowsDefinition<I, S>,
): FormWindows<I, S> {
  const props = (kind: FormKind): FormWindowProps => Object.freeze({ kind, title: form.titles[kind] });
  const stored = (kind: "update" | "view", guard: Guard) =>
    defineAppWindow({
      title: form.titles[kind],
      guard,
      args: form.storedArgs,
      page: form.page,
      ...(form.prefetchStored ? { prefetch: form.prefetchStored } : {}),
      defaultProps: props(kind),
    });
  return Object.freeze({
    insert: defineAppWindow({
      title: form.titles.insert,
      guard: form.canInsert,
      args: form.insertArgs,
      page: form.page,
      ...(form.prefetchInsert ? { prefetch: form.prefetchInsert } : {}),
      defaultProps: props("insert"),
    }),
    update: stored("update", (p) => form.canRead(p) && form.canUpdate(p)),
    view: stored("view", form.canRead),
  });
}
