import { getOwner, onCleanup } from "solid-js";
import {
  createFormDataHandlerCore,
  type Accessor,
  type FormDataHandler,
  type FormDataHandlerOptions,
} from "./form-data-handler-core";
import { createCollectionEditor } from "./form-collection-editor";
import { solidFormRuntime } from "./solid-form-runtime";

/** A form's registry over a source record (null while there is none); it ends with the calling owner. */
export function createFormDataHandler<TSource, TOutput = TSource>(
  source: Accessor<TSource | null | undefined>,
  options: FormDataHandlerOptions<TSource, TOutput> = {},
): FormDataHandler<TOutput> {
  const { handler, dispose } = createFormDataHandlerCore(
    source,
    options,
    solidFormRuntime,
    createCollectionEditor,
  );
  if (getOwner()) onCleanup(dispose);
  return handler;
}
