// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { Foreground } from "../Foreground";
import {
  measureViewport,
  safeAreaStyle,
  validateViewportMetrics,
  type ViewportMetrics,
} from "../viewport-metrics";
import { useViewport, ViewportProvider, type ViewportContextValue } from "../ViewportProvider";

const base: ViewportMetrics = {
  width: 800,
  height: 600,
  layoutHeight: 600,
  visualTop: 0,
  visualBottom: 0,
  keyboardVisible: false,
};

afterEach(cleanup);

describe("viewport metrics", () => {
  it.each([
    [
      { innerWidth: 400, innerHeight: 800, visualViewport: { height: 800, offsetTop: 0 } },
      { visualBottom: 0, keyboardVisible: false },
    ],
    [
      { innerWidth: 400, innerHeight: 800, visualViewport: { height: 690, offsetTop: 10 } },
      { visualTop: 10, visualBottom: 100, keyboardVisible: false },
    ],
    [
      { innerWidth: 400, innerHeight: 800, visualViewport: { height: 500, offsetTop: -5 } },
      { visualTop: 0, visualBottom: 300, keyboardVisible: true },
    ],
  ])("measures %o", (source, expected) => {
    expect(measureViewport(source)).toMatchObject({
      width: 400,
      height: 800,
      layoutHeight: 800,
      ...expected,
    });
  });

  it.each([
    [{ ...base, width: -1 }, "Invalid viewport width"],
    [{ ...base, visualBottom: Number.NaN }, "Invalid viewport visualBottom"],
    [{ ...base, safeArea: { top: 0, right: 0, bottom: Infinity, left: 0 } }, "Invalid safe area bottom"],
  ])("refuses bad metrics (%#)", (metrics, message) => {
    expect(() => validateViewportMetrics(metrics)).toThrow(new RangeError(message));
  });

  it("gives the safe-area properties, with no bottom inset under a keyboard", () => {
    expect(
      safeAreaStyle({
        ...base,
        visualBottom: 300,
        keyboardVisible: true,
        safeArea: { top: 1, right: 2, bottom: 3, left: 4 },
      }),
    ).toEqual({
      "--plinthkit-visual-viewport-top": "0px",
      "--plinthkit-visual-viewport-bottom": "300px",
      "--plinthkit-safe-area-top": "1px",
      "--plinthkit-safe-area-right": "2px",
      "--plinthkit-safe-area-bottom": "0px",
      "--plinthkit-safe-area-left": "4px",
    });
    expect(Object.keys(safeAreaStyle(base))).toHaveLength(2);
  });
});

describe("ViewportProvider", () => {
  it.each([
    ["desktop", 700, 700, undefined, false],
    ["mobile", 700, 600, undefined, true],
    ["mobile", 700, 599, undefined, false],
    ["mobile", 700, 650, 700, false],
  ] as const)("in %s mode at %ix%i (min %s) tablet is %s", (mode, width, height, min, tablet) => {
    let context: ViewportContextValue | undefined;
    render(() => (
      <ViewportProvider
        mode={mode}
        tabletMinSize={min}
        viewport={{ ...base, width, height, layoutHeight: height }}
      >
        {(() => {
          context = useViewport();
          return null;
        })()}
      </ViewportProvider>
    ));
    expect(context?.tablet()).toBe(tablet);
  });

  it("keeps the foreground inert and hidden until ready, and forwards start-up images", () => {
    const [ready, setReady] = createSignal(false);
    const images: HTMLImageElement[] = [];
    let context: ViewportContextValue | undefined;
    const view = render(() => (
      <ViewportProvider ready={ready()} onStartupImage={(image) => images.push(image)}>
        <Foreground>
          <button>
            {(() => {
              context = useViewport();
              return "ok";
            })()}
          </button>
        </Foreground>
      </ViewportProvider>
    ));
    const layer = view.container.firstElementChild as HTMLElement;
    expect(layer.inert).toBe(true);
    expect(layer.getAttribute("aria-hidden")).toBe("true");
    expect(layer.hasAttribute("data-pending")).toBe(true);
    setReady(true);
    expect(layer.inert).toBe(false);
    expect(layer.hasAttribute("aria-hidden")).toBe(false);
    const image = new Image();
    context?.registerStartupImage(image);
    expect(images).toEqual([image]);
    expect(context?.viewport().width).toBe(window.innerWidth);
  });
});
