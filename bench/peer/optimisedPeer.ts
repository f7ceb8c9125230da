// An optimised build of the peer for the benchmarks (build/release, Release at -O2, only vantrel-peer).
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../../", import.meta.url));

/** Configures and builds build/release when stale; returns the executable. */
export function buildOptimisedPeer(): string {
  const folder = `${root}build/release`;
  execFileSync(
    "cmake",
    // -O2: GCC 12 at -O3 warns falsely (restrict) on string concatenation, and warnings are errors.
    [
      "-S",
      root,
      "-B",
      folder,
      "-G",
      "Ninja",
      "-DCMAKE_BUILD_TYPE=Release",
      "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG",
      "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG",
      "-DBUILD_TESTING=OFF",
    ],
    { stdio: "ignore" },
  );
  execFileSync("cmake", ["--build", folder, "--target", "vantrel-peer", "-j", "3"], { stdio: "ignore" });
  return `${folder}/server/vantrel-peer`;
}
