// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { itITMessages, LocaleProvider } from "@vantrel/plinthkit";
import { InputImage, matchesAccept } from "../InputImage";

beforeAll(() => {
  URL.createObjectURL = vi.fn(() => "blob:preview");
  URL.revokeObjectURL = vi.fn();
});
afterEach(cleanup);

const file = (name: string, type: string): File => new File(["x"], name, { type });

describe("matchesAccept", () => {
  it.each([
    ["foto.PNG", "image/png", "image/*", true],
    ["doc.pdf", "application/pdf", "image/*", false],
    ["doc.pdf", "application/pdf", ".PDF", true],
    ["a.bin", "application/pdf", "image/png, application/pdf", true],
    ["a.png", "image/png", "image/jpeg", false],
  ])("%s (%s) against %j: %s", (name, type, accept, expected) => {
    expect(matchesAccept(file(name, type), accept)).toBe(expected);
  });
});

describe("InputImage", () => {
  it("refuses a dropped PDF and keeps the previous value", () => {
    const onInvalidFile = vi.fn();
    const onValueChange = vi.fn();
    const previous = file("a.png", "image/png");
    const view = render(() => (
      <LocaleProvider messages={itITMessages}>
        <InputImage
          label="Logo"
          defaultValue={previous}
          onInvalidFile={onInvalidFile}
          onValueChange={onValueChange}
        />
      </LocaleProvider>
    ));
    const zone = view.getByLabelText("Logo");
    const pdf = file("doc.pdf", "application/pdf");
    fireEvent.drop(zone, { dataTransfer: { files: [pdf] } });
    expect(onInvalidFile).toHaveBeenCalledWith(pdf);
    expect(onValueChange).not.toHaveBeenCalled();
    expect(view.getByRole("alert").textContent).toBe(itITMessages.image.invalidType);
    expect(view.getByAltText(itITMessages.image.previewAlt)).toBeTruthy();
  });

  it("takes a chosen image and clears the value", () => {
    const onValueChange = vi.fn();
    const view = render(() => <InputImage label="Logo" defaultValue={null} onValueChange={onValueChange} />);
    const chooser = view.container.querySelector("input[type=file]") as HTMLInputElement;
    const image = file("b.jpg", "image/jpeg");
    Object.defineProperty(chooser, "files", { value: [image], configurable: true });
    fireEvent.change(chooser);
    expect(onValueChange).toHaveBeenCalledWith(image);
    fireEvent.click(view.getByText("Clear image"));
    expect(onValueChange).toHaveBeenLastCalledWith(null);
  });
});
