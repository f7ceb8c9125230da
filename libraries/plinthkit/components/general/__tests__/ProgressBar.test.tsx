// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { Accordion } from "../Accordion";
import { ProgressBar, progressOf } from "../ProgressBar";

afterEach(cleanup);

describe("ProgressBar", () => {
  it.each([
    [50, 100, { value: 50, maximum: 100, percent: 50 }],
    [150, 100, { value: 100, maximum: 100, percent: 100 }],
    [1, 0, { value: 1, maximum: 1, percent: 100 }],
    [Number.NaN, 10, { value: 0, maximum: 10, percent: 0 }],
    [-3, Number.POSITIVE_INFINITY, { value: 0, maximum: 100, percent: 0 }],
    [1, 3, { value: 1, maximum: 3, percent: 33 }],
  ])("value %d of %d", (value, maximum, expected) => {
    expect(progressOf(value, maximum)).toEqual(expected);
  });

  it("names its track by the label and shows the percentage", () => {
    const view = render(() => <ProgressBar value={150} maximum={100} label="Caricamento" />);
    const track = view.getByRole("progressbar", { name: "Caricamento" });
    expect(track.getAttribute("aria-valuenow")).toBe("100");
    expect(view.getByText("100%")).toBeTruthy();
  });
});

describe("Accordion", () => {
  it("toggles itself when uncontrolled and always reports the new state", () => {
    const changes = vi.fn();
    const view = render(() => (
      <Accordion title="Dettagli" onOpenStateChange={changes}>
        testo
      </Accordion>
    ));
    const header = view.getByRole("button");
    const region = document.getElementById(header.getAttribute("aria-controls") ?? "") as HTMLElement;
    expect(header.getAttribute("aria-expanded")).toBe("false");
    expect(region.getAttribute("aria-hidden")).toBe("true");
    fireEvent.click(header);
    expect(header.getAttribute("aria-expanded")).toBe("true");
    expect(region.hasAttribute("aria-hidden")).toBe(false);
    expect(changes).toHaveBeenLastCalledWith(true);
  });

  it("follows a controlled state", () => {
    const [open, setOpen] = createSignal(true);
    const changes = vi.fn();
    const view = render(() => (
      <Accordion title="Dettagli" open={open()} onOpenStateChange={changes}>
        testo
      </Accordion>
    ));
    fireEvent.click(view.getByRole("button"));
    expect(changes).toHaveBeenCalledWith(false);
    expect(view.getByRole("button").getAttribute("aria-expanded")).toBe("true");
    setOpen(false);
    expect(view.getByRole("button").getAttribute("aria-expanded")).toBe("false");
  });
});
