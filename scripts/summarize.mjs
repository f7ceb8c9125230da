// Sums the suites' own reports and the one-test checks into "N passed, N failed".
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;
const lines = [];

function ranWith(name) {
  const rc = join(dir, `${name}.rc`);
  return existsSync(rc) ? Number(readFileSync(rc, "utf8").trim()) : undefined;
}

// A suite that exits non-zero without reporting any failure still counts as one failed test.
function account(name, p, f, s) {
  const rc = ranWith(name);
  if (rc !== undefined && rc !== 0 && f === 0) f = 1;
  passed += p;
  failed += f;
  skipped += s;
  lines.push(`suite ${name}: passed ${p}, failed ${f}${s ? `, skipped ${s}` : ""}`);
}

function vitestReport(name) {
  const file = join(dir, `${name}.json`);
  if (ranWith(name) === undefined) return;
  if (!existsSync(file)) return account(name, 0, 1, 0);
  const report = JSON.parse(readFileSync(file, "utf8"));
  // A test file that fails to load reports no tests: count it once.
  const brokenFiles = (report.testResults ?? []).filter(
    (r) => r.status === "failed" && (r.assertionResults ?? []).length === 0,
  ).length;
  account(
    name,
    report.numPassedTests ?? 0,
    (report.numFailedTests ?? 0) + brokenFiles,
    report.numPendingTests ?? 0,
  );
}

function junitReport(name) {
  const file = join(dir, `${name}.xml`);
  if (ranWith(name) === undefined) return;
  if (!existsSync(file)) return account(name, 0, 1, 0);
  const xml = readFileSync(file, "utf8");
  let p = 0;
  let f = 0;
  let s = 0;
  for (const m of xml.matchAll(/<testcase\b[^>]*?(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const head = m[0];
    const status = /status="([^"]*)"/.exec(head)?.[1];
    if (/<failure|<error/.test(m[2] ?? "") || status === "fail") f += 1;
    else if (/<skipped/.test(m[2] ?? "") || status === "notrun" || status === "disabled") s += 1;
    else p += 1;
  }
  account(name, p, f, s);
}

junitReport("ctest");
vitestReport("vitest");
vitestReport("e2e");

const checks = existsSync(join(dir, "checks.txt")) ? readFileSync(join(dir, "checks.txt"), "utf8") : "";
let cp = 0;
let cf = 0;
for (const line of checks.split("\n").filter(Boolean)) {
  if (line.startsWith("pass ")) cp += 1;
  else cf += 1;
}
account("checks", cp, cf, 0);

for (const line of lines) console.log(line);
console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ""}`);
process.exit(failed === 0 ? 0 : 1);
