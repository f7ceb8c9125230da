import { rm } from "node:fs/promises";
import type { TestProject } from "vitest/node";
import { buildApplication } from "./app-build";

/** Global setup of the end-to-end run: the application is built once, before any suite starts. */
export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const folder = await buildApplication();
  project.provide("appBuild", folder);
  return () => rm(folder, { recursive: true, force: true });
}
