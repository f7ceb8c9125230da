import { focusNextElement } from "@vantrel/plinthkit";

/** Moves focus to the next field; at the last one focus stays where it is. */
export function focusNext(filter: (element: HTMLElement) => boolean): void {
  focusNextElement(filter, false);
}
