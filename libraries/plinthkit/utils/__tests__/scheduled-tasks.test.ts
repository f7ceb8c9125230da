// @vitest-environment jsdom
import { createRoot } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createScheduledTasks } from "../scheduled-tasks";

beforeEach(() => void vi.useFakeTimers());
afterEach(() => void vi.useRealTimers());

describe("createScheduledTasks", () => {
  it("runs timeouts and frames unless cancelled", () => {
    const { tasks } = createRoot((dispose) => ({ tasks: createScheduledTasks(), dispose }));
    const ran: string[] = [];
    tasks.timeout(() => ran.push("timeout"), 50);
    tasks.frame(() => ran.push("frame"));
    const cancel = tasks.timeout(() => ran.push("cancelled"), 10);
    cancel();
    cancel();
    vi.advanceTimersByTime(100);
    expect(ran.sort()).toEqual(["frame", "timeout"]);
  });

  it("cancelAll and the owner's disposal stop everything pending", () => {
    const { tasks, dispose } = createRoot((d) => ({ tasks: createScheduledTasks(), dispose: d }));
    const run = vi.fn();
    tasks.timeout(run);
    tasks.cancelAll();
    tasks.frame(run);
    tasks.timeout(run, 5);
    dispose();
    const late = tasks.timeout(run);
    late();
    vi.advanceTimersByTime(100);
    expect(run).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });
});
