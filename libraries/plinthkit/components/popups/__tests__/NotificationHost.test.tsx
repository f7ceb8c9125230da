// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createNotificationService } from "../../../notifications/notifications";
import type { NotificationType } from "../../../notifications/notification-service";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { useOverlayHost } from "../../overlay/overlay-context";
import { ApplicationHost } from "../ApplicationHost";
import { NotificationHost } from "../NotificationHost";

beforeAll(stubResizeObserver);
beforeEach(() => void vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const toasts = (): HTMLElement[] =>
  [...document.querySelectorAll("[data-plinthkit-toasts] > div")] as HTMLElement[];

describe("NotificationHost", () => {
  it.each<[NotificationType, string, string, string]>([
    ["information", "info", "status", "polite"],
    ["success", "check_circle", "status", "polite"],
    ["warning", "warning", "alert", "polite"],
    ["danger", "cancel", "alert", "assertive"],
  ])("shows a %s toast with icon %s, role %s and %s announcements", (type, icon, role, live) => {
    const service = createNotificationService();
    render(() => <NotificationHost service={service} />);
    service.show({ text: "Salvato", type });
    const [box] = toasts();
    expect(box?.getAttribute("role")).toBe(role);
    expect(box?.getAttribute("aria-live")).toBe(live);
    expect(box?.textContent).toBe(`${icon}Salvato`);
  });

  it("fades a toast out at its close timeout and removes it a second later", () => {
    const service = createNotificationService();
    const onCloseRequest = vi.fn();
    render(() => <NotificationHost service={service} />);
    service.show({ text: "Errore", type: "danger", closeTimeout: 5000, onCloseRequest });
    vi.advanceTimersByTime(4999);
    expect(toasts()[0]?.hasAttribute("data-fading")).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toasts()[0]?.hasAttribute("data-fading")).toBe(true);
    vi.advanceTimersByTime(999);
    expect(toasts()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(toasts()).toHaveLength(0);
    expect(onCloseRequest).toHaveBeenCalledTimes(1);
  });

  it("keeps a toast's close timeout running while its text is updated", () => {
    const service = createNotificationService();
    render(() => <NotificationHost service={service} />);
    const handle = service.show({ text: "Salvataggio 0%", closeTimeout: 3000 });
    for (let step = 1; step <= 3; step += 1) {
      vi.advanceTimersByTime(900);
      handle.update({ text: `Salvataggio ${step * 30}%` });
    }
    vi.advanceTimersByTime(300);
    expect(toasts()[0]?.hasAttribute("data-fading")).toBe(true);
    handle.update({ text: "Salvato" });
    expect(toasts()[0]?.hasAttribute("data-fading")).toBe(true);
    vi.advanceTimersByTime(1000);
    expect(toasts()).toHaveLength(0);
  });

  it("keeps a toast without a timeout and closes it at once with its close button", () => {
    const service = createNotificationService();
    render(() => <NotificationHost service={service} />);
    service.show({ text: "Attenzione", type: "warning", showCloseButton: true, closeTimeout: 5000 });
    service.show({ text: "Resta" });
    vi.advanceTimersByTime(100);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(toasts().map((box) => box.textContent)).toEqual(["infoResta"]);
    vi.advanceTimersByTime(60_000);
    expect(toasts()).toHaveLength(1);
  });

  it("stops the timers of a toast that goes away and drops every toast when it leaves", () => {
    const service = createNotificationService();
    const onCloseRequest = vi.fn();
    const view = render(() => <NotificationHost service={service} />);
    const handle = service.show({ text: "Uno", closeTimeout: 1000, onCloseRequest });
    service.show({ text: "Due" });
    vi.advanceTimersByTime(500);
    handle.close();
    expect(onCloseRequest).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(onCloseRequest).toHaveBeenCalledTimes(1);
    view.unmount();
    expect(toasts()).toHaveLength(0);
    expect(() => service.attach().dispose()).not.toThrow();
  });

  it("nests the overlay host inside the toasts of the application host", () => {
    const service = createNotificationService();
    let overlay: unknown;
    render(() => (
      <ApplicationHost notifications={service}>
        {(() => {
          overlay = useOverlayHost();
          return <p>app</p>;
        })()}
      </ApplicationHost>
    ));
    expect(overlay).toBeDefined();
    expect(() => service.attach()).toThrow("A NotificationService supports one NotificationHost");
    service.show({ text: "Ciao" });
    expect(toasts()).toHaveLength(1);
  });
});
