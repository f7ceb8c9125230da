/** What the leak-counting harness (`leak-harness.js`) reports as still live in the page. */
export interface Leaks {
  listeners: number;
  listenerTypes: string[];
  observedTargets: number;
  timers: number;
  intervals: number;
  frames: number;
}
