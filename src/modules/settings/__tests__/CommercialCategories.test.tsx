// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@solidjs/testing-library";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import { renderWindow } from "../../../test-kit/renderWindow";
import { tableRows } from "../../../test-kit/fakeServer";
import { CommercialCategories } from "../CommercialCategories";

beforeAll(stubLayoutApis);
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const NEW = "Nuova categoria commerciale";
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const dialog = (): HTMLElement | null => screen.queryByRole("dialog");

/** The upload's answer, held until the test gives it. */
function heldUpload(): { answer: (id: string) => void } {
  let answer: (id: string) => void = () => undefined;
  const reply = new Promise<string>((resolve) => (answer = resolve));
  vi.stubGlobal(
    "fetch",
    vi.fn(() => reply.then((id) => ({ ok: true, status: 200, text: () => Promise.resolve(id) }))),
  );
  return { answer: (id) => answer(id) };
}

async function chooseImage(): Promise<void> {
  const input = dialog()?.querySelector<HTMLInputElement>('input[type="file"]');
  if (!input) throw new Error("no image input in the category popup");
  const file = new File([new Uint8Array([137, 80, 78, 71])], "logo.png", { type: "image/png" });
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  fireEvent.change(input);
  await settle();
}

describe("the category image upload", () => {
  it.each([
    ["lands when the popup stays open on its category", "stay", true],
    ["lands nowhere when the popup was closed meanwhile", "close", false],
    ["lands nowhere when another category was opened meanwhile", "reopen", false],
  ] as const)("%s", async (_name, meanwhile, lands) => {
    const upload = heldUpload();
    await renderWindow(CommercialCategories, undefined, {
      permissions: (p) => (p.impostazioni.ANAGRAFICHE = true),
      answers: { "settings_anagrafiche::get_commercial_categories_table": () => tableRows([]) },
    });
    fireEvent.click(await screen.findByRole("button", { name: NEW }));
    await waitFor(() => expect(dialog()).not.toBeNull());
    await chooseImage();
    expect(fetch).toHaveBeenCalledTimes(1);
    if (meanwhile !== "stay") fireEvent.click(screen.getByRole("button", { name: "Chiudi" }));
    if (meanwhile === "reopen") {
      await waitFor(() => expect(dialog()).toBeNull());
      fireEvent.click(screen.getByRole("button", { name: NEW }));
      await waitFor(() => expect(dialog()).not.toBeNull());
    }
    upload.answer("img-1");
    await settle();
    await settle();
    const open = meanwhile !== "close";
    await waitFor(() => expect(dialog() !== null).toBe(open));
    if (lands) {
      expect(await screen.findByAltText("Anteprima categoria")).toBeTruthy();
      expect(screen.getByRole("button", { name: "Rimuovi immagine" })).toBeTruthy();
    } else {
      expect(screen.queryByAltText("Anteprima categoria")).toBeNull();
      expect(screen.queryByRole("button", { name: "Rimuovi immagine" })).toBeNull();
    }
    expect(dialog() !== null).toBe(open);
  });
});
