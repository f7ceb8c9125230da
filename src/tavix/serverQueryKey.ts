import type { EndpointMetadata } from "../tavix-api";

// Kept apart from the descriptors: the query cache's keys and tags need none of the generated bindings.

/** The tag every cached server read carries. */
export const serverQueryTag = "vantrel-tavix";

/** ["tavix", generation, stable id, arguments]: a new connection never shares entries with an old one. */
export function serverQueryKey(
  generation: number,
  descriptor: { readonly arguments: readonly unknown[]; readonly metadata: EndpointMetadata },
): readonly unknown[] {
  return ["tavix", generation, descriptor.metadata.stableId, descriptor.arguments];
}

/** The tags of a cached read: everything from the server, and the endpoint's path. */
export function serverQueryTags(descriptor: { readonly metadata: EndpointMetadata }): readonly string[] {
  return [serverQueryTag, descriptor.metadata.path];
}
