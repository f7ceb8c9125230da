import { endpointCatalog } from "../../../tavix-api/endpointCatalog";
import type { FakeServer } from "../../../test-kit/fakeServer";

/**
 * Records the request bodies of the calls made through the server from now on; gives those of an
 * endpoint, by its path, in order. A call's arguments travel only in its body: comparing it with the body
 * of a direct call tells which record a screen named.
 */
export function recordBodies(server: FakeServer): (path: string) => string[] {
  const bodies: [string, string][] = [];
  const client = server.client as unknown as { finishGeneratedCall: (call: never) => unknown };
  const finish = client.finishGeneratedCall;
  client.finishGeneratedCall = (call: never) => {
    const { route, bytes } = call as { route: number; bytes: Uint8Array };
    bodies.push([endpointCatalog[route]?.path ?? "", bytes.join(",")]);
    return finish(call);
  };
  return (path) => bodies.filter(([called]) => called === path).map(([, body]) => body);
}
