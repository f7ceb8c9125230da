// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { KeepAlive } from "../../../utils/KeepAlive";
import type { FloatingVisibleReason } from "../floating-controller";
import { RawFloatingElement } from "../RawFloatingElement";

const settle = async (): Promise<void> => {
  for (let i = 0; i < 4; i++) await new Promise((resolve) => setTimeout(resolve, 20));
};

afterEach(cleanup);

describe("RawFloatingElement", () => {
  it("hides while its keep-alive content is hidden and repositions on forced updates", async () => {
    const [mounted, setMounted] = createSignal(true);
    const [tick, setTick] = createSignal(0);
    const reasons: FloatingVisibleReason[] = [];
    const events: string[] = [];
    const anchor = document.createElement("button");
    document.body.appendChild(anchor);
    render(() => {
      const [get] = KeepAlive(
        () => (
          <RawFloatingElement
            visibleReason="programmatic"
            referenceElement={anchor}
            additionalStyle={{ transform: "scale(0.5)" }}
            forceFloatingElementUpdate={tick}
            onFloatingElementVisibleReasonChange={(reason) => reasons.push(reason)}
            onCompute={() => events.push("compute")}
            onOpen={() => events.push("open")}
            onClose={() => events.push("close")}
          >
            <p>floating</p>
          </RawFloatingElement>
        ),
        mounted,
      );
      return get();
    });
    await settle();
    const layer = document.querySelector("[data-plinthkit-floating-layer]") as HTMLElement;
    const container = layer.firstElementChild as HTMLElement;
    expect(layer.hidden).toBe(false);
    expect(container.style.transform).toBe("scale(0.5) translate(0px, 0px)");
    expect(events).toEqual(["compute", "open"]);
    setTick(1);
    await settle();
    expect(events).toEqual(["compute", "open", "compute"]);
    setMounted(false);
    await settle();
    expect(reasons).toEqual(["programmatic", "none"]);
    expect(events.at(-1)).toBe("close");
    expect(document.querySelector("[data-plinthkit-floating-layer]")).toBeNull(); // its portal left the page
    anchor.remove();
  });
});
