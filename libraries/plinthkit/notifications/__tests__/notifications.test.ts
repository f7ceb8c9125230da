import { createRoot, createEffect } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createNotificationService, notify, defaultNotificationService } from "../notifications";
import { createNotificationServiceCore } from "../notification-service";

describe("notification service", () => {
  it.each([0, -1, 1.5, Number.NaN, 2 ** 53])("rejects the limit %s", (limit) => {
    expect(() => createNotificationService({ limit })).toThrow(
      new RangeError("Notification limit must be a positive integer"),
    );
  });

  it("drops the oldest past the limit without asking it to close", () => {
    const service = createNotificationService();
    const host = service.attach();
    const onCloseRequest = vi.fn();
    const first = service.show({ text: "0", onCloseRequest });
    for (let i = 1; i <= 100; i++) service.show({ text: String(i) });
    expect(host.entries()).toHaveLength(100);
    expect(host.entries()[0]?.options().text).toBe("1");
    expect(host.entries()[99]?.options().text).toBe("100");
    first.close();
    first.update({ text: "changed" });
    expect(onCloseRequest).not.toHaveBeenCalled();
    expect(first.options().text).toBe("0");
  });

  it("keeps only the newest with a limit of one", () => {
    const service = createNotificationServiceCore({ limit: 1 });
    const host = service.attach();
    service.show({ text: "a" });
    service.show({ text: "b" });
    expect(host.entries().map((h) => h.options().text)).toEqual(["b"]);
  });

  it("closes once, calling onCloseRequest after removal, and lets its errors through", () => {
    const service = createNotificationService();
    const host = service.attach();
    const seen: number[] = [];
    const handle = service.show({
      text: "x",
      onCloseRequest: () => {
        seen.push(host.entries().length);
        throw new Error("boom");
      },
    });
    expect(() => handle.close()).toThrow("boom");
    handle.close();
    expect(seen).toEqual([0]);
  });

  it("copies the options and merges updates reactively", () => {
    const service = createNotificationService();
    const options = { text: "a", type: "success" as const };
    const handle = service.show(options);
    options.text = "mutated";
    const texts: string[] = [];
    const dispose = createRoot((d) => {
      createEffect(() => texts.push(`${handle.options().text}/${handle.options().type}`));
      return d;
    });
    handle.update({ text: "b" });
    expect(texts).toEqual(["a/success", "b/success"]);
    dispose();
  });

  it("clear empties the list without callbacks", () => {
    const service = createNotificationService();
    const host = service.attach();
    const onCloseRequest = vi.fn();
    const handle = service.show({ text: "a", onCloseRequest });
    service.clear();
    handle.close();
    expect(host.entries()).toEqual([]);
    expect(onCloseRequest).not.toHaveBeenCalled();
  });

  it("accepts one host at a time; a new host starts empty", () => {
    const service = createNotificationService();
    const first = service.attach();
    service.show({ text: "a" });
    expect(() => service.attach()).toThrow("A NotificationService supports one NotificationHost");
    first.dispose();
    first.dispose();
    const second = service.attach();
    expect(second.entries()).toEqual([]);
  });

  it("notify goes through the default service", () => {
    const host = defaultNotificationService.attach();
    try {
      notify({ text: "hello", type: "information" });
      expect(host.entries().map((h) => h.options().text)).toEqual(["hello"]);
    } finally {
      host.dispose();
    }
  });
});
