// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { InputTextArea } from "../InputTextArea";

beforeAll(stubResizeObserver);
afterEach(cleanup);

describe("InputTextArea", () => {
  it("scrolls under its own vertical scrollbar named after its label, gone with the input", () => {
    const view = render(() => <InputTextArea label="Note" defaultValue="uno" required />);
    const area = view.getByRole("textbox") as HTMLTextAreaElement;
    expect(area.labels?.[0]?.textContent).toBe("Note *");
    const tracks = document.querySelectorAll("[role='scrollbar']");
    expect(tracks).toHaveLength(1);
    const track = tracks[0] as HTMLElement;
    expect(track.getAttribute("aria-label")).toBe("Scorrimento: Note");
    expect(track.getAttribute("aria-orientation")).toBe("vertical");
    // The track sits in the text area's own frame, beside it.
    expect(track.parentElement).toBe(area.parentElement);
    view.unmount();
    expect(document.querySelector("[role='scrollbar']")).toBeNull();
  });

  it("grows with its content instead of scrolling when asked", () => {
    const view = render(() => <InputTextArea label="Note" defaultValue="" autoGrow rows={2} />);
    expect(view.getByRole("textbox")).toBeTruthy();
    expect(document.querySelector("[role='scrollbar']")).toBeNull();
  });

  it("adds lines on Enter and commits on change", () => {
    const onValueChange = vi.fn();
    const view = render(() => <InputTextArea label="Note" defaultValue="" onValueChange={onValueChange} />);
    const area = view.getByLabelText("Note") as HTMLTextAreaElement;
    expect(area.tagName).toBe("TEXTAREA");
    expect(area.rows).toBe(4);
    area.value = "riga";
    fireEvent.input(area);
    fireEvent.keyDown(area, { key: "Enter" });
    expect(onValueChange).not.toHaveBeenCalled();
    fireEvent.change(area);
    expect(onValueChange).toHaveBeenCalledWith("riga");
  });
});
