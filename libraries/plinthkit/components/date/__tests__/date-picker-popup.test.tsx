// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { createSignal, Show, type JSX } from "solid-js";
import type { Middleware, MiddlewareState } from "@floating-ui/dom";
import { itITMessages, LocaleProvider, OverlayHost, packDate, useOverlayHost } from "@vantrel/plinthkit";
import type { OverlayHostApi } from "../../overlay/overlay-context";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { isVisibleFocusable, tabbableElements } from "../../../focus/focus-navigation";
import { CALENDAR_FIT, calendarFit, unlessFullScreen, viewportSurface } from "../calendar-fit";
import { InputDate } from "../InputDate";

beforeAll(stubResizeObserver);
afterEach(cleanup);

function state(fullScreen: boolean | undefined): MiddlewareState {
  return {
    x: 5,
    y: 6,
    middlewareData: fullScreen === undefined ? {} : { [CALENDAR_FIT]: { fullScreen } },
  } as unknown as MiddlewareState;
}

describe("calendar placement steps", () => {
  it("measures the clipping area around the field and publishes its choice", async () => {
    const clip = { x: 0, y: 0, width: 290, height: 800 };
    const fit = calendarFit(() => ({ width: 300, height: 330 }));
    const result = await fit.fn({
      ...state(undefined),
      rects: { reference: { x: 10, y: 40, width: 200, height: 30 }, floating: clip },
      elements: { floating: document.body, reference: document.body },
      strategy: "fixed",
      platform: { getClippingRect: () => clip },
    } as unknown as MiddlewareState);
    expect(result).toEqual({ data: { fullScreen: true } });
  });

  it.each([
    [true, {}, { x: 0, y: 0 }],
    [false, { x: 1, y: 2 }, {}],
    [undefined, { x: 1, y: 2 }, {}],
  ])(
    "in full screen %s skips flip, shift and size and puts the surface at the corner",
    (full, step, surface) => {
      const inner: Middleware = { name: "flip", fn: () => ({ x: 1, y: 2 }) };
      expect(unlessFullScreen(inner).fn(state(full))).toEqual(step);
      expect(unlessFullScreen(inner).name).toBe("flip");
      expect(viewportSurface.fn(state(full))).toEqual(surface);
    },
  );
});

function Grab(props: { into: (api: OverlayHostApi) => void }): JSX.Element {
  props.into(useOverlayHost());
  return null;
}

function page(children: () => JSX.Element): { host: () => OverlayHostApi } {
  let api!: OverlayHostApi;
  render(() => (
    <LocaleProvider messages={itITMessages}>
      <OverlayHost>
        <Grab into={(a) => (api = a)} />
        {children()}
      </OverlayHost>
    </LocaleProvider>
  ));
  return { host: () => api };
}

/** The field's calendar popup once it shows; a closed one may still be fading out beside it. */
const shown = (input: HTMLInputElement): Promise<HTMLElement> =>
  waitFor(() => {
    const id = input.getAttribute("aria-controls");
    const dialog = id ? document.getElementById(id) : null;
    if (!dialog || dialog.closest("[hidden]")) throw new Error("not shown yet");
    return dialog;
  });
const combobox = (name: string): HTMLInputElement =>
  document.querySelector(`input[aria-label='${name}']`) as HTMLInputElement;

function type(input: HTMLInputElement, text: string): void {
  input.value = text;
  input.setSelectionRange(text.length, text.length);
  fireEvent.input(input);
}

describe("the date field's popup session", () => {
  it("commits the draft on a press outside, and drops it on the close button", async () => {
    const onValueChange = vi.fn();
    page(() => (
      <InputDate aria-label="Data" defaultValue={packDate(2025, 1, 1)} onValueChange={onValueChange} />
    ));
    const input = combobox("Data");
    type(input, "07072025");
    await shown(input);
    fireEvent.mouseDown(document.body);
    expect(onValueChange).toHaveBeenCalledWith(packDate(2025, 7, 7));

    type(input, "08082025");
    const dialog = await shown(input);
    fireEvent.click(dialog.querySelector("[aria-label='Chiudi']") as HTMLElement);
    expect(input.value).toBe("07/07/2025");
    expect(onValueChange).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(input);
  });

  it.each([false, true])(
    "Tab past the calendar's edge (shift %s) goes back to its field, not to the page behind",
    async (shiftKey) => {
      page(() => <InputDate aria-label="Data" defaultValue={null} />);
      const input = combobox("Data");
      fireEvent.click(input);
      const dialog = await shown(input);
      const stops = tabbableElements(dialog).filter(isVisibleFocusable);
      expect(stops.length).toBeGreaterThan(1);
      const edge = (shiftKey ? stops[0] : stops.at(-1)) as HTMLElement;
      edge.focus();
      const notPrevented = fireEvent.keyDown(edge, { key: "Tab", shiftKey });
      expect(notPrevented).toBe(false);
      expect(document.activeElement).toBe(input);
      expect(input.getAttribute("aria-expanded")).toBe("true");
    },
  );

  it("keeps one calendar open at a time and closes it with its field", async () => {
    const [second, setSecond] = createSignal(true);
    const { host } = page(() => (
      <>
        <InputDate aria-label="Primo" defaultValue={null} />
        <Show when={second()}>
          <InputDate aria-label="Secondo" defaultValue={null} />
        </Show>
      </>
    ));
    const first = combobox("Primo");
    const other = combobox("Secondo");
    fireEvent.click(first);
    expect(first.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(other);
    expect(first.getAttribute("aria-expanded")).toBe("false");
    expect(other.getAttribute("aria-expanded")).toBe("true");
    expect(host().diagnostics()).toEqual([{ name: "date-picker", allocated: 2, active: 1 }]);
    setSecond(false);
    expect(host().diagnostics()[0]?.active).toBe(0);
    expect(host().active()).toBeUndefined();
  });

  it("closes when its field becomes read-only and never opens while it is", () => {
    const [readonly, setReadonly] = createSignal(false);
    page(() => <InputDate aria-label="Data" defaultValue={null} readonly={readonly()} />);
    const input = combobox("Data");
    type(input, "0101");
    expect(input.getAttribute("aria-expanded")).toBe("true");
    setReadonly(true);
    expect(input.getAttribute("aria-expanded")).toBe("false");
    expect(input.value).toBe("");
    fireEvent.keyDown(input, { key: "ArrowDown" });
    expect(input.getAttribute("aria-expanded")).toBe("false");
  });
});
