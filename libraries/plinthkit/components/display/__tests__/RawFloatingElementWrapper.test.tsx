// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { createSignal, type JSX } from "solid-js";
import { OverlayHost } from "../../overlay/OverlayHost";
import { useOverlayHost, type OverlayHostApi } from "../../overlay/overlay-context";
import { defineOverlayEngine } from "../../overlay/overlay-engine";
import { FloatingSurface } from "../FloatingSurface";
import type { FloatingSessionPayload } from "../floating-session";
import { RawFloatingElementWrapper, type RawFloatingElementWrapperProps } from "../RawFloatingElementWrapper";
import { createTextTooltipController, type TextTooltipController } from "../text-tooltip";

const settle = async (): Promise<void> => {
  for (let i = 0; i < 4; i++) await new Promise((resolve) => setTimeout(resolve, 20));
};

const popover = defineOverlayEngine<FloatingSessionPayload<string>>("test-popover", (props) => (
  <FloatingSurface engine={props} blockExternalInteractionsOnClick>
    <div data-testid="popover">{props.session?.payload.source}</div>
  </FloatingSurface>
));

let api!: OverlayHostApi;
function Grab(): JSX.Element {
  api = useOverlayHost();
  return null;
}

function Opener(
  props: Pick<
    RawFloatingElementWrapperProps<string>,
    "openOnClick" | "openOnHover" | "openOnHoverDelay" | "lockOpen" | "onOpenChange" | "visibleReason"
  >,
) {
  return (
    <RawFloatingElementWrapper
      {...props}
      engine={popover}
      snapshotSource={() => "content"}
      trigger={(ref) => (
        <button ref={ref} data-testid="trigger">
          open
        </button>
      )}
    />
  );
}

const layer = (): HTMLElement | null => document.querySelector("[data-plinthkit-floating-layer]");
const shown = (): boolean => !!layer() && !layer()?.hidden && !layer()?.inert;

afterEach(cleanup);

describe("floating elements through the wrapper", () => {
  it("opens on hover, reports the slot, and closes when the pointer leaves", async () => {
    const changes: boolean[] = [];
    const view = render(() => (
      <OverlayHost>
        <Grab />
        <Opener onOpenChange={(open) => changes.push(open)} />
      </OverlayHost>
    ));
    fireEvent.mouseEnter(view.getByTestId("trigger"));
    await settle();
    expect(shown()).toBe(true);
    expect(document.querySelector("[data-testid=popover]")?.textContent).toBe("content");
    expect(api.diagnostics()).toEqual([{ name: "test-popover", allocated: 1, active: 1 }]);
    fireEvent.mouseLeave(view.getByTestId("trigger"));
    await settle();
    expect(shown()).toBe(false);
    expect(changes).toEqual([true, false]);
    expect(api.diagnostics()).toEqual([{ name: "test-popover", allocated: 1, active: 0 }]);
  });

  it("blocks the page when opened by click, and a press outside closes it", async () => {
    const view = render(() => (
      <OverlayHost>
        <Grab />
        <Opener openOnClick />
        <p data-testid="outside">page</p>
      </OverlayHost>
    ));
    fireEvent.click(view.getByTestId("trigger"));
    await settle();
    expect(shown()).toBe(true);
    expect(layer()?.className).toMatch(/blocking/);
    fireEvent.mouseDown(view.getByTestId("outside"));
    await settle();
    expect(shown()).toBe(false);
    expect(api.active()).toBeUndefined();
  });

  it("consumes Escape without closing while locked open", async () => {
    const [locked, setLocked] = createSignal(true);
    const view = render(() => (
      <OverlayHost>
        <Opener openOnClick lockOpen={locked()} />
      </OverlayHost>
    ));
    fireEvent.click(view.getByTestId("trigger"));
    await settle();
    const escape = new KeyboardEvent("keydown", { key: "Escape", cancelable: true, bubbles: true });
    document.dispatchEvent(escape);
    await settle();
    expect(escape.defaultPrevented).toBe(true);
    expect(shown()).toBe(true);
    setLocked(false);
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", cancelable: true, bubbles: true }));
    await settle();
    expect(shown()).toBe(false);
  });

  it("closes with owner-dispose when the opener goes away", async () => {
    const [here, setHere] = createSignal(true);
    const changes: boolean[] = [];
    const view = render(() => (
      <OverlayHost>
        <Grab />
        {here() && <Opener openOnClick onOpenChange={(open) => changes.push(open)} />}
      </OverlayHost>
    ));
    fireEvent.click(view.getByTestId("trigger"));
    await settle();
    setHere(false);
    await settle();
    expect(shown()).toBe(false);
    expect(changes).toEqual([true]); // immediate closes do not report
    expect(api.diagnostics()).toEqual([{ name: "test-popover", allocated: 1, active: 0 }]);
  });
});

describe("wrapper triggers", () => {
  const steps = {
    focus: (t: HTMLElement) => fireEvent.focusIn(t),
    blur: (t: HTMLElement) => fireEvent.focusOut(t),
    click: (t: HTMLElement) => fireEvent.click(t),
    enter: (t: HTMLElement) => fireEvent.mouseEnter(t),
    leave: (t: HTMLElement) => fireEvent.mouseLeave(t),
  };
  it.each([
    ["focus opens", {}, ["focus"], true],
    ["leaving focus closes", {}, ["focus", "blur"], false],
    ["a click turns focus into hover", {}, ["focus", "click", "blur"], true],
    ["a click closes a focus opening without hover", { openOnHover: false }, ["focus", "click"], false],
    ["hover waits for its delay", { openOnHoverDelay: 10_000 }, ["enter"], false],
    ["leaving before the delay opens nothing", { openOnHoverDelay: 10 }, ["enter", "leave"], false],
  ] as const)("%s", async (_name, props, sequence, open) => {
    const view = render(() => (
      <OverlayHost>
        <Opener {...props} />
      </OverlayHost>
    ));
    for (const step of sequence) steps[step](view.getByTestId("trigger"));
    await settle();
    expect(shown()).toBe(open);
  });

  it("opens and closes with a controlled reason", async () => {
    const [reason, setReason] = createSignal<"none" | "programmatic">("programmatic");
    render(() => (
      <OverlayHost>
        <Grab />
        <Opener visibleReason={reason()} />
      </OverlayHost>
    ));
    await settle();
    expect(shown()).toBe(true);
    setReason("none");
    await settle();
    expect(shown()).toBe(false);
  });

  it("closes the new session and rethrows when the open callback fails", () => {
    const view = render(() => (
      <OverlayHost>
        <Grab />
        <Opener
          onOpenChange={(open) => {
            if (open) throw new Error("refused");
          }}
        />
      </OverlayHost>
    ));
    const errors: unknown[] = [];
    const onError = (event: ErrorEvent): void => {
      event.preventDefault();
      errors.push(event.error);
    };
    window.addEventListener("error", onError);
    try {
      view.getByTestId("trigger").dispatchEvent(new MouseEvent("mouseenter"));
    } finally {
      window.removeEventListener("error", onError);
    }
    expect(errors).toEqual([new Error("refused")]);
    expect(api.active()).toBeUndefined();
  });
});

describe("text tooltips", () => {
  it("describe their element while shown, on the passive channel beside a popover", async () => {
    let tips!: TextTooltipController | null;
    const view = render(() => (
      <OverlayHost>
        <Grab />
        {(() => {
          tips = createTextTooltipController();
          return null;
        })()}
        <Opener openOnClick />
        <span data-testid="cell">cell</span>
      </OverlayHost>
    ));
    const cell = view.getByTestId("cell");
    cell.setAttribute("aria-describedby", "other");
    fireEvent.click(view.getByTestId("trigger"));
    tips?.showAtPoint("   ", 10, 10, cell);
    expect(cell.getAttribute("aria-describedby")).toBe("other");
    tips?.showAtPoint("Testo", 10, 10, cell);
    await settle();
    const id = cell.getAttribute("aria-describedby")?.split(" ")[1] ?? "";
    expect(id).toMatch(/^plinthkit-text-tooltip-.+-1$/);
    expect(document.getElementById(id)?.textContent).toBe("Testo");
    expect(api.diagnostics()).toEqual([
      { name: "test-popover", allocated: 1, active: 1 },
      { name: "tooltip", allocated: 1, active: 1 },
    ]);
    tips?.hide();
    expect(cell.getAttribute("aria-describedby")).toBe("other");
    cell.removeAttribute("aria-describedby");
    tips?.showAtPoint("Altro", 1, 1, cell);
    tips?.hide();
    expect(cell.hasAttribute("aria-describedby")).toBe(false);
  });

  it("are not available outside a host", () => {
    let tips: TextTooltipController | null | undefined;
    render(() => {
      tips = createTextTooltipController();
      return null;
    });
    expect(tips).toBeNull();
  });
});
