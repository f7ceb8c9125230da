import type { LayoutRegistry } from "../ir/types";
import type { ParsedTypeLayout } from "./parseTypeLayout";

export function bindTypeLayout(local: LayoutRegistry, _blob: ParsedTypeLayout): LayoutRegistry {
  return local;
}
