import type { JSX } from "solid-js";
import { IconButton, useWindowManager, type WindowBuilder } from "@vantrel/plinthkit";

/** A list row's icon button that opens a window with the row's arguments, prefetching it when pointed at. */
export function OpenButton<A>(props: {
  label: string;
  icon: string;
  color: "text" | "primary";
  window: WindowBuilder<A>;
  args: A;
}): JSX.Element {
  const manager = useWindowManager();
  return (
    <IconButton
      icon={props.icon}
      color={props.color}
      variant="link"
      title={props.label}
      aria-label={props.label}
      onMouseEnter={() => manager.runPrefetch(props.window, props.args)}
      onClick={() => manager.open(props.window, props.args)}
    />
  );
}
