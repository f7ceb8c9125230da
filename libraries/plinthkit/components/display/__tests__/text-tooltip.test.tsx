// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@solidjs/testing-library";
import { createSignal, onMount, Show, type JSX } from "solid-js";
import { animationSpeedFast } from "../../../utils/animation-speed";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { useOverlayHost, type OverlayHostApi } from "../../overlay/overlay-context";
import { OverlayHost } from "../../overlay/OverlayHost";
import { createTextTooltipController, type TextTooltipController } from "../text-tooltip";

beforeAll(stubResizeObserver);
beforeEach(() => {
  vi.useFakeTimers();
  // The tooltip's entrance and exit take the fast speed; jsdom has no theme, so it is given here.
  document.body.style.setProperty("--animation-speed-fast", "150ms");
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  document.body.style.removeProperty("--animation-speed-fast");
});

function Cell(): JSX.Element {
  const tips = createTextTooltipController();
  let cell: HTMLSpanElement | undefined;
  onMount(() => cell && tips?.showAtPoint("Quantità in giacenza", 40, 40, cell));
  return <span ref={(element) => (cell = element)}>12</span>;
}

function setup() {
  let api!: OverlayHostApi;
  const [shown, setShown] = createSignal(true);
  render(() => (
    <OverlayHost>
      {(() => {
        api = useOverlayHost();
        return null;
      })()}
      <Show when={shown()}>
        <Cell />
      </Show>
    </OverlayHost>
  ));
  const layer = (): HTMLElement | null =>
    document.querySelector("[role=tooltip]")?.closest<HTMLElement>("[data-plinthkit-floating-layer]") ?? null;
  return { api: () => api.diagnostics(), setShown, layer };
}

describe("text tooltips through the tooltip engine", () => {
  it("leave no timer and no shown layer once their owner is disposed, and reuse their slot", async () => {
    expect(animationSpeedFast()).toBe(150);
    const { api, setShown, layer } = setup();
    await vi.advanceTimersByTimeAsync(1000); // shown, positioned, entrance finished
    expect(layer()?.hidden).toBe(false);
    expect(document.querySelector("[role=tooltip]")?.textContent).toBe("Quantità in giacenza");
    expect(api()).toEqual([{ name: "tooltip", allocated: 1, active: 1 }]);

    setShown(false);
    // Only the zero-delay steps may run: nothing may wait for the exit animation of a gone owner.
    await vi.advanceTimersByTimeAsync(1);
    expect(vi.getTimerCount()).toBe(0);
    expect(layer()?.hidden).toBe(true);
    expect(api()).toEqual([{ name: "tooltip", allocated: 1, active: 0 }]);

    setShown(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(api()).toEqual([{ name: "tooltip", allocated: 1, active: 1 }]);
  });

  it("play their exit when hidden while the owner stays", async () => {
    let tips = null as TextTooltipController | null;
    let cell: HTMLSpanElement | undefined;
    render(() => (
      <OverlayHost>
        {(() => {
          tips = createTextTooltipController();
          return <span ref={(element) => (cell = element)}>12</span>;
        })()}
      </OverlayHost>
    ));
    if (cell) tips?.showAtPoint("Giacenza", 10, 10, cell);
    await vi.advanceTimersByTimeAsync(1000);
    const layer = document.querySelector("[data-plinthkit-floating-layer]") as HTMLElement;
    tips?.hide();
    await vi.advanceTimersByTimeAsync(1);
    expect(layer.hidden).toBe(false); // fading out
    await vi.advanceTimersByTimeAsync(200);
    expect(layer.hidden).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });
});
