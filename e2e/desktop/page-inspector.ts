import { createServer } from "node:net";
import WebSocket from "ws";
import { waitFor } from "./x-session";

/** Waits for the web view's remote inspector to list the application's page (slow on a loaded machine). */
const LIST_MS = 45_000;
/** Upper bound of one evaluation in the page. */
const EVALUATE_MS = 10_000;

/** A free loopback port for the web view's inspector server. */
export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() =>
        typeof address === "object" && address !== null
          ? resolve(address.port)
          : reject(new Error("no port")),
      );
    });
  });
}

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: Error) => void;
}

interface EvaluationReply {
  result?: { result?: { value?: unknown; description?: string }; wasThrown?: boolean };
  error?: { message?: string };
}

/**
 * Reads the running page through the web view's remote inspector (WebKitGTK's inspector server, turned
 * on by the environment of the host process): expressions are evaluated in the page and their JSON
 * values come back. The program itself is not changed for the test.
 */
export class PageInspector {
  private nextId = 1;
  private targetId: string | undefined;
  private readonly pending = new Map<number, Pending>();
  /** The addresses the page requested since `recordRequests`, in order. */
  readonly requests: string[] = [];

  private constructor(private readonly socket: WebSocket) {
    socket.on("message", (data: Buffer) => this.receive(String(data)));
    socket.on("close", () => {
      for (const waiting of this.pending.values()) waiting.reject(new Error("inspector closed"));
      this.pending.clear();
    });
  }

  /** Connects to the page whose address starts with `urlPrefix` once the inspector lists it. */
  static async connect(port: number, urlPrefix: string): Promise<PageInspector> {
    const path = await waitFor(
      `the inspector's page ${urlPrefix}`,
      async () => {
        const listing = await fetch(`http://127.0.0.1:${port}/`)
          .then((response) => response.text())
          .catch(() => "");
        // Each target is listed with its address and the socket path of its inspector.
        const match = new RegExp(
          `targeturl">${urlPrefix.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&")}[^<]*<.*?'/(socket/\\d+/\\d+/WebPage)'`,
        ).exec(listing);
        return match?.[1];
      },
      LIST_MS,
    );
    const socket = new WebSocket(`ws://127.0.0.1:${port}/${path}`);
    await new Promise<void>((resolve, reject) => {
      socket.once("open", () => resolve());
      socket.once("error", reject);
    });
    const inspector = new PageInspector(socket);
    await waitFor("the inspector's page target", () => (inspector.targetId ? true : undefined), LIST_MS);
    return inspector;
  }

  private receive(text: string): void {
    const message = JSON.parse(text) as {
      method?: string;
      params?: { targetInfo?: { targetId: string }; newTargetId?: string; message?: string };
    };
    if (message.method === "Target.targetCreated" && message.params?.targetInfo) {
      this.targetId = message.params.targetInfo.targetId;
    } else if (message.method === "Target.didCommitProvisionalTarget" && message.params?.newTargetId) {
      this.targetId = message.params.newTargetId;
    } else if (message.method === "Target.dispatchMessageFromTarget" && message.params?.message) {
      const inner = JSON.parse(message.params.message) as EvaluationReply & {
        id?: number;
        method?: string;
        params?: { request?: { url?: string } };
      };
      if (inner.method === "Network.requestWillBeSent" && inner.params?.request?.url !== undefined)
        this.requests.push(inner.params.request.url);
      const waiting = inner.id === undefined ? undefined : this.pending.get(inner.id);
      if (!waiting || inner.id === undefined) return;
      this.pending.delete(inner.id);
      const result = inner.result;
      if (inner.error) waiting.reject(new Error(`inspector: ${inner.error.message ?? "error"}`));
      else if (result?.wasThrown)
        waiting.reject(new Error(`page: ${result.result?.description ?? "thrown"}`));
      else waiting.resolve(result?.result?.value);
    }
  }

  /** The JSON value of an expression evaluated in the page. */
  async evaluate<T>(expression: string): Promise<T> {
    const text = await this.send(
      "Runtime.evaluate",
      { expression: `JSON.stringify((() => { ${expression} })())`, returnByValue: true },
      expression,
    );
    return (typeof text === "string" ? JSON.parse(text) : undefined) as T;
  }

  /** From now on, keeps the address of every request of the page (`requests`). */
  async recordRequests(): Promise<void> {
    await this.send("Network.enable", {}, "Network.enable");
  }

  private async send(method: string, params: unknown, what: string): Promise<unknown> {
    const id = this.nextId++;
    const targetId = this.targetId;
    if (targetId === undefined) throw new Error("inspector has no page target");
    const answer = new Promise<unknown>((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`evaluation timed out: ${what}`));
      }, EVALUATE_MS);
      this.pending.set(id, {
        resolve: (value) => {
          clearTimeout(timer);
          resolve(value);
        },
        reject: (error) => {
          clearTimeout(timer);
          reject(error);
        },
      });
    });
    this.socket.send(
      JSON.stringify({
        id,
        method: "Target.sendMessageToTarget",
        params: { targetId, message: JSON.stringify({ id, method, params }) },
      }),
    );
    return answer;
  }

  close(): void {
    this.socket.close();
  }
}
