import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildTablesFixture } from "../fixtures/tables/build-tables-fixture";
import { startPeer, type RunningPeer } from "../peer/peerHarness";
import { TestProcess, XSession, waitFor } from "./x-session";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const buildDir = join(root, "build");
const HOST = join(buildDir, "host", "vantrel-e2e-tables");
// The page folder and the answer of the preset save dialog of that test build (host/CMakeLists.txt).
const PAGE_DIR = join(buildDir, "e2e-tables-page");
const SAVE_DIR = "/tmp/vantrel-e2e-tables";
const SAVE_PATH = join(SAVE_DIR, "giacenze.xlsx");
const FORBIDDEN_PATH = join(SAVE_DIR, "altro.xlsx");
const TABLE = "articoli_main_page::get_giacenze";
const EXPORT = "articoli_main_page::get_giacenze_export";
const ROWS = 3000;
const BUILD_MS = 300_000;
const EXPORT_MS = 60_000;

const sha256 = (bytes: Buffer): string => createHash("sha256").update(bytes).digest("hex");

describe("table export in the desktop host", () => {
  let peer: RunningPeer;
  let session: XSession;
  let host: TestProcess | undefined;

  beforeAll(async () => {
    peer = await startPeer();
    await peer.control("generate-table", { path: TABLE, rows: ROWS, seed: 11 });
    // The page knows the peer only from its build, so the test build is made for this peer.
    await buildTablesFixture(PAGE_DIR, {
      server: peer.url,
      user: "admin",
      password: "vantrel-admin",
      autoExport: { forbiddenPath: FORBIDDEN_PATH },
    });
    rmSync(join(buildDir, "host", "embedded", "e2e_tables_table"), { recursive: true, force: true });
    const built = spawnSync("cmake", ["--build", buildDir, "--target", "vantrel-e2e-tables"], {
      encoding: "utf8",
      timeout: BUILD_MS,
    });
    if (built.status !== 0) throw new Error(`building the test host failed:\n${built.stdout}${built.stderr}`);
    session = await XSession.start();
  }, BUILD_MS + 60_000);

  afterAll(async () => {
    await host?.stop();
    await session?.stop();
    await peer?.stop();
    rmSync(SAVE_DIR, { recursive: true, force: true });
  });

  it("saves the server's file at the path picked in the save dialog and refuses any other path", async () => {
    rmSync(SAVE_DIR, { recursive: true, force: true });
    mkdirSync(SAVE_DIR, { recursive: true });
    host = new TestProcess(
      spawn(HOST, [], {
        env: { ...session.env, GSETTINGS_BACKEND: "memory" },
        stdio: ["ignore", "pipe", "pipe"],
      }),
    );
    const running = host;
    const outcome = await waitFor(
      "the page's export report",
      () => /Hello, (export (finished|failed[^"]*))/.exec(running.stderr)?.[1],
      EXPORT_MS,
    );
    expect(outcome).toBe("export finished");
    expect(running.stderr).toContain(
      "preset save dialog: " +
        JSON.stringify({
          defaultPath: "giacenze.xlsx",
          filters: [{ extensions: ["xlsx"], name: "Cartella di lavoro Excel" }],
          title: "Salva esportazione",
        }) +
        ` -> ${SAVE_PATH}`,
    );
    // The bridge traced the file being created, written and closed at the picked path.
    expect(running.stderr).toMatch(/bridge: file:create -> \{"ok":true,"value":\d+\}/);
    expect(running.stderr).toContain('bridge: resources:close -> {"ok":true,"value":null}');

    const refusal = await waitFor(
      "the other path's answer",
      () => /Hello, (other path [^!]*)!/.exec(running.stderr)?.[1],
      EXPORT_MS,
    );
    expect(refusal).toContain("other path refused: forbidden path");
    expect(existsSync(FORBIDDEN_PATH)).toBe(false);

    const saved = readFileSync(SAVE_PATH);
    expect(saved.subarray(0, 2).toString("latin1")).toBe("PK");
    const { exports } = (await peer.control("exports")) as {
      exports: { path: string; sha256: string; bytes: number }[];
    };
    const record = exports.find((entry) => entry.path === EXPORT);
    expect(record).toBeDefined();
    expect([saved.length, sha256(saved)]).toEqual([record?.bytes, record?.sha256]);
  });
});
