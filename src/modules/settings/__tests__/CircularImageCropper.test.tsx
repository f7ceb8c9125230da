// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { stubResizeObserver } from "../../../selects/__tests__/select-test-support";
import {
  CircularImageCropper,
  CROP_CONTEXT_TEXT,
  CROP_ENCODE_TEXT,
  renderCrop,
} from "../CircularImageCropper";
import { clampOffset, cropLayout, cropSource, displayedSize } from "../cropGeometry";
import { accountDisplayName, passwordProblem } from "../UserSettings";

const WIDE = { width: 1_000, height: 500 };

describe("the cropper's geometry", () => {
  it.each([
    ["zoom 1", 1, { width: 576, height: 288 }],
    ["zoom 3", 3, { width: 1_728, height: 864 }],
  ])("a 1,000 by 500 picture at %s", (_name, zoom, size) => {
    const shown = displayedSize(WIDE, zoom);
    expect(shown.width).toBeCloseTo(size.width);
    expect(shown.height).toBeCloseTo(size.height);
  });

  it.each([
    ["within the play", 1, { x: 100, y: 0 }, { x: 100, y: 0 }],
    ["right beyond the play", 1, { x: 500, y: 40 }, { x: 144, y: 0 }],
    ["left beyond the play", 1, { x: -500, y: -40 }, { x: -144, y: 0 }],
    ["vertical play once zoomed", 2, { x: 500, y: 400 }, { x: 432, y: 144 }],
  ])("clamps an offset %s", (_name, zoom, offset, clamped) => {
    const out = clampOffset(WIDE, zoom, offset);
    expect(out.x).toBeCloseTo(clamped.x);
    expect(out.y).toBeCloseTo(clamped.y);
  });

  it.each([
    ["zoom 1, centred: the middle square", 1, { x: 0, y: 0 }, { x: 250, y: 0, width: 500, height: 500 }],
    [
      "zoom 3, centred: the central third of that square",
      3,
      { x: 0, y: 0 },
      { x: 250 + 500 / 3, y: 500 / 3, width: 500 / 3, height: 500 / 3 },
    ],
    [
      "zoom 1, pushed right to the edge: the left square",
      1,
      { x: 144, y: 0 },
      { x: 0, y: 0, width: 500, height: 500 },
    ],
  ])("reads %s", (_name, zoom, offset, source) => {
    const out = cropSource(WIDE, cropLayout(WIDE, zoom, offset));
    for (const key of ["x", "y", "width", "height"] as const) expect(out[key]).toBeCloseTo(source[key]);
  });
});

describe("the account page's rules", () => {
  it.each([
    [null, "Account"],
    [{ username: "", nominativo: "" }, "Account"],
    [{ username: "ospite", nominativo: "  " }, "ospite"],
    [{ username: "magazzino", nominativo: " Magazzino Centrale " }, "Magazzino Centrale"],
  ])("the profile %j is called %j", (profile, name) => {
    expect(accountDisplayName(profile)).toBe(name);
  });

  it.each([
    ["1234567", "diversa", "La nuova password deve contenere almeno 8 caratteri."],
    ["1234567", "1234567", "La nuova password deve contenere almeno 8 caratteri."],
    ["12345678", "12345679", "Le nuove password non coincidono."],
    // Four characters outside the basic plane are eight UTF-16 units.
    ["😀😀😀😀", "😀😀😀😀", null],
    ["😀😀😀", "😀😀😀", "La nuova password deve contenere almeno 8 caratteri."],
    ["12345678", "12345678", null],
  ])("a new password %j repeated as %j: %j", (next, repeated, problem) => {
    expect(passwordProblem(next, repeated)).toBe(problem);
  });
});

describe("the cropper's pointer", () => {
  beforeAll(() => {
    stubResizeObserver();
    vi.stubGlobal(
      "URL",
      Object.assign(URL, { createObjectURL: vi.fn(() => "blob:picture"), revokeObjectURL: vi.fn() }),
    );
    HTMLElement.prototype.setPointerCapture = vi.fn();
  });
  afterEach(cleanup);

  // The picture as the browser would report it once loaded: 1,000 by 500.
  const mount = () => {
    const [file, setFile] = createSignal<File | null>(new File([new Uint8Array([1])], "a.png"));
    render(() => (
      <CircularImageCropper file={file()} onCancel={() => undefined} onConfirm={async () => undefined} />
    ));
    const image = screen.getByAltText("Ritaglia immagine profilo") as HTMLImageElement;
    Object.defineProperty(image, "naturalWidth", { value: 1_000 });
    Object.defineProperty(image, "naturalHeight", { value: 500 });
    fireEvent.load(image);
    const viewport = image.parentElement as HTMLElement;
    const left = (): number => parseFloat(image.style.left);
    return { image, viewport, left, setFile };
  };
  const pointer = (
    type: string,
    init: { id?: number; x?: number; button?: number; primary?: boolean } = {},
  ) => {
    const event = new MouseEvent(type, { bubbles: true, clientX: init.x ?? 0, button: init.button ?? 0 });
    Object.defineProperties(event, {
      pointerId: { value: init.id ?? 1 },
      isPrimary: { value: init.primary ?? true },
    });
    return event;
  };
  // At zoom 1 the 576 pixel wide picture starts 144 pixels left of the circle.
  const START = -144;

  it.each<[string, [string, Parameters<typeof pointer>[1]][], number]>([
    [
      "a drag moves by the displacement",
      [
        ["pointerdown", { x: 10 }],
        ["pointermove", { x: 60 }],
        ["pointerup", { x: 70 }],
      ],
      START + 60,
    ],
    [
      "a drag stops at the edge",
      [
        ["pointerdown", {}],
        ["pointermove", { x: 400 }],
      ],
      START + 144,
    ],
    [
      "the secondary button does not drag",
      [
        ["pointerdown", { button: 2 }],
        ["pointermove", { x: 50 }],
      ],
      START,
    ],
    [
      "a pointer that is not primary does not drag",
      [
        ["pointerdown", { primary: false }],
        ["pointermove", { x: 50 }],
      ],
      START,
    ],
    [
      "a second pointer neither starts another drag nor moves this one",
      [
        ["pointerdown", { id: 1 }],
        ["pointerdown", { id: 2, x: 30 }],
        ["pointermove", { id: 2, x: 90 }],
        ["pointermove", { id: 1, x: 20 }],
      ],
      START + 20,
    ],
    [
      "a cancelled pointer ends the drag without its move",
      [
        ["pointerdown", {}],
        ["pointermove", { x: 30 }],
        ["pointercancel", { x: 90 }],
        ["pointermove", { x: 100 }],
      ],
      START + 30,
    ],
    [
      "a lost capture ends the drag without a move",
      [
        ["pointerdown", {}],
        ["pointermove", { x: 30 }],
        ["lostpointercapture", { x: 90 }],
        ["pointermove", { x: 100 }],
      ],
      START + 30,
    ],
  ])("%s", (_name, events, left) => {
    const cropper = mount();
    for (const [type, init] of events) cropper.viewport.dispatchEvent(pointer(type, init));
    expect(cropper.left()).toBeCloseTo(left);
  });

  it("re-clamps the offset when the zoom changes, and the button waits for the picture", () => {
    const [file] = createSignal<File | null>(new File([new Uint8Array([1])], "b.png"));
    render(() => (
      <CircularImageCropper file={file()} onCancel={() => undefined} onConfirm={async () => undefined} />
    ));
    expect((screen.getByRole("button", { name: "Usa immagine" }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    const cropper = mount();
    expect((screen.getByRole("button", { name: "Usa immagine" }) as HTMLButtonElement).disabled).toBe(false);
    const zoom = screen.getByLabelText("Zoom immagine") as HTMLInputElement;
    fireEvent.input(zoom, { target: { value: "3" } });
    cropper.viewport.dispatchEvent(pointer("pointerdown"));
    cropper.viewport.dispatchEvent(pointer("pointermove", { x: 1_000 }));
    cropper.viewport.dispatchEvent(pointer("pointerup", { x: 1_000 }));
    // At zoom 3 the picture is 1,728 wide: 720 of play either way.
    expect(cropper.left()).toBeCloseTo((288 - 1_728) / 2 + 720);
    fireEvent.input(zoom, { target: { value: "1" } });
    expect(cropper.left()).toBeCloseTo(START + 144);
  });

  it("makes one object address per file and revokes it when the file goes", () => {
    const create = vi.mocked(URL.createObjectURL);
    const revoke = vi.mocked(URL.revokeObjectURL);
    create.mockClear();
    revoke.mockClear();
    const cropper = mount();
    cropper.setFile(new File([new Uint8Array([2])], "c.png"));
    cropper.setFile(null);
    expect(create).toHaveBeenCalledTimes(2);
    expect(revoke).toHaveBeenCalledTimes(2);
  });
});

describe("the crop's output", () => {
  afterEach(() => vi.restoreAllMocks());
  const picture = {} as CanvasImageSource;

  it.each([
    ["no 2D context", () => null, CROP_CONTEXT_TEXT],
    ["no encoded image", () => fakeContext(), CROP_ENCODE_TEXT],
  ])("fails with %s", async (_name, context, message) => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(
      context as unknown as HTMLCanvasElement["getContext"],
    );
    vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation((done) => done(null));
    await expect(renderCrop(picture, WIDE, 1, { x: 0, y: 0 })).rejects.toThrow(message);
  });

  it("draws the visible square onto the whole 512 by 512 surface, clipped to its circle", async () => {
    const drawn = fakeContext();
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(
      (() => drawn) as unknown as HTMLCanvasElement["getContext"],
    );
    vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation((done) =>
      done({ arrayBuffer: () => Promise.resolve(new Uint8Array([137, 80, 78, 71]).buffer) } as Blob),
    );
    const png = await renderCrop(picture, WIDE, 3, { x: 0, y: 0 });
    expect(Array.from(png)).toEqual([137, 80, 78, 71]);
    expect(drawn.arc).toHaveBeenCalledWith(256, 256, 256, 0, 2 * Math.PI);
    expect(drawn.clip).toHaveBeenCalled();
    const [, sx, sy, sw, sh, dx, dy, dw, dh] = drawn.drawImage.mock.calls[0] as number[];
    expect([dx, dy, dw, dh]).toEqual([0, 0, 512, 512]);
    expect(sx).toBeCloseTo(250 + 500 / 3);
    expect(sy).toBeCloseTo(500 / 3);
    expect(sw).toBeCloseTo(500 / 3);
    expect(sh).toBeCloseTo(500 / 3);
  });
});

function fakeContext() {
  return { beginPath: vi.fn(), arc: vi.fn(), closePath: vi.fn(), clip: vi.fn(), drawImage: vi.fn() };
}
