import type { Accessor } from "solid-js";
import type { ReferenceElement } from "@floating-ui/dom";
import type { FloatingVisibleReason } from "./floating-controller";

/** The payload of a floating session: the opener's data and the links back to the opener. */
export interface FloatingSessionPayload<TSource = unknown> {
  readonly source: TSource;
  readonly referenceElement: ReferenceElement;
  readonly allowedClickAreas: readonly (Element | undefined)[];
  readonly visibleReason: Accessor<FloatingVisibleReason>;
  readonly lockOpen: Accessor<boolean>;
  /** Tells the opener that the element closed on its own (outside press, Escape). */
  notifyClose(): void;
  setVisibleReason(reason: FloatingVisibleReason): void;
  onFloatingMouseEnter(): void;
  onFloatingMouseLeave(): void;
}
