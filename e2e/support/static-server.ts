import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";
import type { AddressInfo } from "node:net";

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
};

export interface StaticSite {
  readonly url: string;
  close(): Promise<void>;
}

/** Serves a build folder on loopback; unknown paths answer with the document, as the host does. */
export async function serveStatic(root: string): Promise<StaticSite> {
  const base = normalize(root);
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://localhost").pathname);
    const target = normalize(join(base, path));
    const inside = target === base || target.startsWith(base + sep);
    const send = (file: string, body: Buffer): void => {
      response.writeHead(200, { "content-type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    };
    const fallback = (): void => {
      readFile(join(base, "index.html")).then(
        (body) => send("index.html", body),
        () => response.writeHead(404).end(),
      );
    };
    if (!inside || path.endsWith("/")) return fallback();
    readFile(target).then((body) => send(target, body), fallback);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return Object.freeze({
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise<void>((resolve, reject) => server.close((e) => (e ? reject(e) : resolve()))),
  });
}
