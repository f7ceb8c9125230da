import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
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

/** The file service's paths, which the interface reaches on its own origin. */
export const isFileServicePath = (path: string): boolean => path === "/files" || path.startsWith("/files/");

/** The http origin of the server whose WebSocket is at `socketUrl` (ws to http, wss to https). */
export const fileServiceOrigin = (socketUrl: string): string => {
  const url = new URL(socketUrl);
  return `${url.protocol === "wss:" ? "https:" : "http:"}//${url.host}`;
};

/** The answer headers of the file service that reach the page. */
const FORWARDED_ANSWER_HEADERS = ["content-type", "x-content-type-options", "cache-control"] as const;

/** Sends a request to the file service whole (method, cookie, type, body) and its answer back whole. */
async function forwardToFileService(origin: string, request: IncomingMessage, response: ServerResponse) {
  const chunks: Buffer[] = [];
  for await (const chunk of request) chunks.push(chunk as Buffer);
  const headers: Record<string, string> = {};
  for (const name of ["cookie", "content-type"]) {
    const value = request.headers[name];
    if (typeof value === "string") headers[name] = value;
  }
  const hasBody = request.method !== "GET" && request.method !== "HEAD";
  try {
    const answer = await fetch(new URL(request.url ?? "/", origin), {
      method: request.method ?? "GET",
      headers,
      body: hasBody ? Buffer.concat(chunks) : undefined,
    });
    const body = Buffer.from(await answer.arrayBuffer());
    const forwarded: Record<string, string> = {};
    for (const name of FORWARDED_ANSWER_HEADERS) {
      const value = answer.headers.get(name);
      if (value !== null) forwarded[name] = value;
    }
    response.writeHead(answer.status, forwarded).end(body);
  } catch {
    response.writeHead(502, { "content-type": "text/plain" }).end("the file service is not reachable\n");
  }
}

/**
 * Serves a build folder on loopback; unknown paths answer with the document, as the host does. With a file
 * service (an http origin), "/files" and below go there instead.
 */
export async function serveStatic(root: string, fileService?: string): Promise<StaticSite> {
  const base = normalize(root);
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://localhost").pathname);
    if (fileService !== undefined && isFileServicePath(path)) {
      void forwardToFileService(fileService, request, response);
      return;
    }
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
