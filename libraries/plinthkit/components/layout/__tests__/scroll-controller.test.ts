// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { createScrollController } from "../scroll-controller";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";

const frame = (): Promise<void> => new Promise((resolve) => requestAnimationFrame(() => resolve()));

beforeAll(stubResizeObserver);

/** A viewport with fixed sizes; jsdom lays nothing out, so the sizes are given. */
function fakeViewport(size: { client: number; scroll: number; width?: number; scrollWidth?: number }) {
  const host = document.createElement("div");
  const viewport = document.createElement("div");
  host.appendChild(viewport);
  document.body.appendChild(host);
  let top = 0;
  const define = (name: string, get: () => number) =>
    Object.defineProperty(viewport, name, { configurable: true, get });
  define("clientHeight", () => size.client);
  define("scrollHeight", () => size.scroll);
  define("clientWidth", () => size.width ?? 300);
  define("scrollWidth", () => size.scrollWidth ?? size.width ?? 300);
  Object.defineProperty(viewport, "scrollTop", {
    configurable: true,
    get: () => top,
    set: (value: number) => (top = Math.min(Math.max(0, value), Math.max(0, size.scroll - size.client))),
  });
  // Tracks are as long as the viewport and 16px thick.
  const proto = HTMLElement.prototype;
  const original = {
    clientHeight: Object.getOwnPropertyDescriptor(proto, "clientHeight"),
    offsetWidth: Object.getOwnPropertyDescriptor(proto, "offsetWidth"),
  };
  Object.defineProperty(proto, "clientHeight", { configurable: true, get: () => size.client });
  Object.defineProperty(proto, "offsetWidth", { configurable: true, get: () => 16 });
  const restore = () => {
    for (const [name, descriptor] of Object.entries(original))
      if (descriptor) Object.defineProperty(proto, name, descriptor);
    host.remove();
  };
  return { host, viewport, restore };
}

let restore = (): void => undefined;
afterEach(() => restore());

const track = (host: HTMLElement): HTMLElement =>
  host.querySelector('[aria-orientation="vertical"]') as HTMLElement;

describe("scroll controller", () => {
  it("adds a labelled track, moves by keys and restores the viewport on disposal", async () => {
    const fake = fakeViewport({ client: 100, scroll: 1_000 });
    restore = fake.restore;
    fake.viewport.style.setProperty("--plinthkit-scroll-inline-gutter", "3px");
    const controller = createScrollController({
      viewport: fake.viewport,
      host: fake.host,
      horizontal: false,
      label: "Elenco",
    });
    await frame();
    await frame();
    const bar = track(fake.host);
    expect(bar.getAttribute("aria-label")).toBe("Scorrimento: Elenco");
    expect(bar.tabIndex).toBe(0);
    expect(bar.hasAttribute("aria-hidden")).toBe(false);
    const key = (k: string): boolean =>
      !bar.dispatchEvent(new KeyboardEvent("keydown", { key: k, cancelable: true }));
    expect(key("PageDown")).toBe(true);
    expect(fake.viewport.scrollTop).toBe(90);
    key("ArrowDown");
    expect(fake.viewport.scrollTop).toBe(130);
    key("PageUp");
    expect(fake.viewport.scrollTop).toBe(40);
    key("End");
    expect(fake.viewport.scrollTop).toBe(900);
    fake.viewport.dispatchEvent(new Event("scroll"));
    await frame();
    expect(bar.getAttribute("aria-valuenow")).toBe("100");
    key("Home");
    expect(fake.viewport.scrollTop).toBe(0);
    expect(key("a")).toBe(false);
    controller.dispose();
    expect(fake.host.querySelector("[role=scrollbar]")).toBeNull();
    expect(fake.viewport.style.getPropertyValue("--plinthkit-scroll-inline-gutter")).toBe("3px");
    expect(fake.viewport.className).toBe("");
  });

  it.each([
    ["ArrowUp", 160],
    ["ArrowLeft", 160],
    ["ArrowDown", 240],
    ["ArrowRight", 240],
  ])("moves a focused track by 40px on %s", async (key, expected) => {
    const fake = fakeViewport({ client: 100, scroll: 1_000 });
    restore = fake.restore;
    const controller = createScrollController({
      viewport: fake.viewport,
      host: fake.host,
      horizontal: false,
    });
    await frame();
    await frame();
    fake.viewport.scrollTop = 200;
    const bar = track(fake.host);
    expect(bar.dispatchEvent(new KeyboardEvent("keydown", { key, cancelable: true }))).toBe(false);
    expect(fake.viewport.scrollTop).toBe(expected);
    controller.dispose();
  });

  it("scrolls from start to end when the thumb is dragged by its full travel", async () => {
    const fake = fakeViewport({ client: 100, scroll: 400 });
    restore = fake.restore;
    const controller = createScrollController({
      viewport: fake.viewport,
      host: fake.host,
      horizontal: false,
    });
    await frame();
    await frame();
    const bar = track(fake.host);
    const pointer = (type: string, y: number) =>
      bar.dispatchEvent(
        Object.assign(new MouseEvent(type, { button: 0, clientY: y, cancelable: true }), {
          pointerId: 1,
          isPrimary: true,
        }),
      );
    pointer("pointerdown", 10);
    pointer("pointermove", 40);
    expect(fake.viewport.scrollTop).toBe(125); // 30px of 72px travel over 300px
    pointer("pointerup", 10 + 72);
    expect(fake.viewport.scrollTop).toBe(300);
    pointer("pointermove", 10); // drag ended
    expect(fake.viewport.scrollTop).toBe(300);
    controller.dispose();
  });

  it("hides the bar when nothing overflows", async () => {
    const fake = fakeViewport({ client: 100, scroll: 101 });
    restore = fake.restore;
    const controller = createScrollController({ viewport: fake.viewport, host: fake.host });
    await frame();
    await frame();
    expect(track(fake.host).getAttribute("aria-hidden")).toBe("true");
    expect(track(fake.host).tabIndex).toBe(-1);
    controller.dispose();
  });
});
