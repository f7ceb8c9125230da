import { splitProps, type JSX } from "solid-js";
import { InputMultilevelSelect, type InputMultilevelSelectProps } from "@vantrel/plinthkit";
import type { ClassificationNode } from "./classificationNodes";
import type { ClassificationHierarchy } from "./createClassificationHierarchy";

export interface ClassificationSelectProps extends Omit<
  InputMultilevelSelectProps<ClassificationNode, number>,
  "resource" | "partialPathSelect"
> {
  hierarchy: ClassificationHierarchy;
  /** The filter path of the chosen node, or null when nothing is chosen. */
  onFilterPathChange?: (filterPath: string | null) => void;
}

/** The classification filter of the list screens: any node of the tree may be chosen. */
export function ClassificationSelect(props: ClassificationSelectProps): JSX.Element {
  const [own, rest] = splitProps(props, ["hierarchy", "onFilterPathChange", "onValueChange", "label"]);
  return (
    <InputMultilevelSelect<ClassificationNode, number>
      {...rest}
      resource={own.hierarchy}
      partialPathSelect
      label={own.label ?? "Classificazione"}
      onValueChange={(value, path) => {
        own.onValueChange?.(value, path);
        own.onFilterPathChange?.(path.at(-1)?.filterPath ?? null);
      }}
    />
  );
}
