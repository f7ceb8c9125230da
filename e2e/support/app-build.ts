import { buildApplication as buildApplicationFor } from "./build-application";

declare module "vitest" {
  export interface ProvidedContext {
    /** The folder of this run's browser build of the application, made by `app-build.global.ts`. */
    appBuild: string;
  }
}

/**
 * The server address the end-to-end build of the application is made for. Nothing listens there: each
 * suite routes the page's socket to its own peer, so one build serves every suite of a run.
 */
export const APP_SERVER_ADDRESS = "127.0.0.1:8790";
export const APP_SERVER_URL = `ws://${APP_SERVER_ADDRESS}/ws-dirpc`;

/** Builds the application's browser build for `APP_SERVER_ADDRESS` into a new temporary folder. */
export function buildApplication(): Promise<string> {
  return buildApplicationFor(APP_SERVER_ADDRESS);
}
