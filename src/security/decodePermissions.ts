// The catalogue alone: the rest of the bindings compiles every codec on import.
import { createPermissionCatalog, type PermissionTree } from "../tavix-api/permissionCatalog";

const own = (record: object, key: string): boolean => Object.prototype.hasOwnProperty.call(record, key);

/**
 * The permission tree of a session: bit i of the bitmap (least significant bit first) sets the
 * flag named by the i-th entry. Names the catalogue does not know change nothing.
 */
export function decodePermissions(bitmap: Uint8Array, names: Iterable<string>): PermissionTree {
  const tree = createPermissionCatalog();
  let i = 0;
  for (const name of names) {
    const index = i++;
    const set = (((bitmap[index >> 3] ?? 0) >> (index & 7)) & 1) === 1;
    const path = name.split(".");
    const last = path.pop() as string;
    let node: Record<string, unknown> | undefined = tree as unknown as Record<string, unknown>;
    for (const key of path) {
      const next: unknown = own(node, key) ? node[key] : undefined;
      node = typeof next === "object" && next !== null ? (next as Record<string, unknown>) : undefined;
      if (!node) break;
    }
    if (node && own(node, last) && typeof node[last] === "boolean") node[last] = set;
  }
  return tree;
}
