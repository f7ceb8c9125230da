// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import type { ComputePositionReturn, Placement } from "@floating-ui/dom";
import { RawFloatingElementWrapper } from "../../display/RawFloatingElementWrapper";
import { OverlayHost } from "../../overlay/OverlayHost";
import { arrowStyle, entranceStyle } from "../floating-motion";
import { tooltipEngine } from "../tooltip-engine";
import { pressKey } from "./press-key";

afterEach(cleanup);

const settle = async (): Promise<void> => {
  for (let i = 0; i < 4; i++) await new Promise((resolve) => setTimeout(resolve, 20));
};

const result = (placement: Placement, arrow: { x?: number; y?: number }) =>
  ({ placement, middlewareData: { arrow: { ...arrow, centerOffset: 0 } } }) as ComputePositionReturn;

describe("arrow placement", () => {
  it.each<[Placement, { x?: number; y?: number }, Record<string, string>]>([
    ["top", { x: 10.4 }, { top: "100%", left: "10px", transform: "" }],
    ["bottom-start", { x: 3 }, { bottom: "100%", left: "3px", transform: "rotate(180deg)" }],
    ["left", { y: 7 }, { left: "100%", top: "7px", transform: "rotate(-90deg)" }],
    ["right-end", { y: 2 }, { right: "100%", top: "2px", transform: "rotate(90deg)" }],
  ])("for %s sits at the opposite edge", (placement, offsets, expected) => {
    const style = arrowStyle(result(placement, offsets), Math.round);
    expect(Object.fromEntries(Object.entries(style).filter(([, value]) => value !== ""))).toEqual(
      Object.fromEntries(Object.entries(expected).filter(([, value]) => value !== "")),
    );
  });

  it.each<[Placement, string]>([
    ["top", "translate(0px, -32px)"],
    ["bottom-end", "translate(0px, 32px)"],
    ["left", "translate(-32px, 0px)"],
    ["right", "translate(32px, 0px)"],
  ])("a %s tooltip enters from %s away", (placement, shift) => {
    const style: Record<string, string> = {};
    entranceStyle(result(placement, {}), style, "translate(5px, 6px)");
    expect(style["transform"]).toBe(`translate(5px, 6px) ${shift}`);
    expect(style["opacity"]).toBe("0");
  });
});

describe("tooltip engine", () => {
  it("shows the text with its id and role, and ignores Escape", async () => {
    render(() => (
      <OverlayHost>
        <RawFloatingElementWrapper
          engine={tooltipEngine}
          snapshotSource={() => ({ text: "Salva la riga", id: "tip-1", placement: "top" as const })}
          trigger={(ref) => (
            <button ref={ref} type="button">
              salva
            </button>
          )}
        />
      </OverlayHost>
    ));
    const trigger = document.querySelector("button") as HTMLButtonElement;
    fireEvent.mouseEnter(trigger);
    await settle();
    const tooltip = document.querySelector("[role=tooltip]") as HTMLElement;
    expect(tooltip.id).toBe("tip-1");
    expect(tooltip.textContent).toBe("Salva la riga");
    expect(tooltip.querySelector("svg")).not.toBeNull();
    trigger.focus();
    pressKey("Escape");
    await settle();
    const layer = tooltip.closest("[data-plinthkit-floating-layer]") as HTMLElement;
    expect(layer.inert).toBe(false);
    fireEvent.mouseLeave(trigger);
    await settle();
    expect(layer.isConnected && !layer.hidden && !layer.inert).toBe(false);
  });
});
