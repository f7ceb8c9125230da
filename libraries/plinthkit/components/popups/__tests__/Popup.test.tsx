// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { Dialog } from "../Dialog";
import { Popup } from "../Popup";
import { nextFrames, pressKey } from "./press-key";

beforeAll(() => {
  stubResizeObserver();
  vi.stubGlobal("scrollTo", vi.fn());
});
afterEach(cleanup);

function ownedPopup(name: string, initial: boolean, extra: { closeOnEscape?: boolean } = {}) {
  const [open, setOpen] = createSignal(initial);
  const onOpenChange = vi.fn((next: boolean) => setOpen(next));
  const onAfterClose = vi.fn();
  const view = () => (
    <Popup
      isOpen={open()}
      onOpenChange={onOpenChange}
      onAfterClose={onAfterClose}
      title={name}
      closeLabel="Chiudi"
      {...extra}
    >
      <button type="button">{`${name} button`}</button>
    </Popup>
  );
  return { open, setOpen, onOpenChange, onAfterClose, view };
}

describe("Popup", () => {
  it("renders nothing before it first opens, then a labelled modal dialog in the body", () => {
    const popup = ownedPopup("Articolo", false);
    render(popup.view);
    expect(document.querySelector("[data-plinthkit-popup-layer]")).toBeNull();
    popup.setOpen(true);
    const dialog = screen.getByRole("dialog", { name: "Articolo" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.tabIndex).toBe(-1);
  });

  it("asks only the top popup to close on Escape", async () => {
    const lower = ownedPopup("Sotto", true);
    const upper = ownedPopup("Sopra", false);
    render(() => (
      <>
        {lower.view()}
        {upper.view()}
      </>
    ));
    await nextFrames();
    upper.setOpen(true);
    await nextFrames();
    expect(screen.getByRole("dialog", { name: "Sopra" }).contains(document.activeElement)).toBe(true);
    expect(pressKey("Escape")).toBe(false);
    expect(upper.onOpenChange).toHaveBeenCalledWith(false);
    expect(lower.onOpenChange).not.toHaveBeenCalled();
    await Promise.resolve();
    expect(upper.onAfterClose).toHaveBeenCalledTimes(1);
    pressKey("Escape");
    expect(lower.onOpenChange).toHaveBeenCalledWith(false);
  });

  it("does nothing on Escape without closeOnEscape, not even to the popup below", async () => {
    const lower = ownedPopup("Sotto", true);
    const upper = ownedPopup("Sopra", true, { closeOnEscape: false });
    render(() => (
      <>
        {lower.view()}
        {upper.view()}
      </>
    ));
    await nextFrames();
    pressKey("Escape");
    expect(upper.onOpenChange).not.toHaveBeenCalled();
    expect(lower.onOpenChange).not.toHaveBeenCalled();
  });

  it("closes on a press of the backdrop or of the close button, not inside the surface", () => {
    const popup = ownedPopup("Articolo", true);
    render(popup.view);
    const dialog = screen.getByRole("dialog");
    fireEvent.pointerDown(dialog);
    expect(popup.onOpenChange).not.toHaveBeenCalled();
    fireEvent.pointerDown(dialog.parentElement as Element);
    expect(popup.onOpenChange).toHaveBeenCalledTimes(1);
    popup.setOpen(true);
    fireEvent.click(screen.getByRole("button", { name: "Chiudi" }));
    expect(popup.onOpenChange).toHaveBeenCalledTimes(2);
  });

  it("holds focus and the page while open and gives both back when closed", async () => {
    const opener = document.createElement("button");
    document.body.appendChild(opener);
    opener.focus();
    const popup = ownedPopup("Articolo", false);
    const activity: boolean[] = [];
    render(() => (
      <Popup
        isOpen={popup.open()}
        onActivityChange={(active) => activity.push(active)}
        showCloseButton={false}
      >
        <input aria-label="Nome" />
      </Popup>
    ));
    popup.setOpen(true);
    await nextFrames();
    expect(document.activeElement).toBe(screen.getByLabelText("Nome"));
    expect(document.body.style.overflow).toBe("hidden");
    popup.setOpen(false);
    await nextFrames();
    expect(document.activeElement).toBe(opener);
    expect(document.body.style.overflow).toBe("");
    expect(activity).toEqual([true, false]);
    expect(document.querySelector("[data-plinthkit-popup-layer]")).toBeNull();
    opener.remove();
  });

  it.each([
    [undefined, true],
    ["destroy" as const, false],
  ])("with content lifetime %s keeps its content while closed: %s", async (lifetime, kept) => {
    const [open, setOpen] = createSignal(true);
    let builds = 0;
    const Content = () => {
      builds++;
      return <p>contenuto</p>;
    };
    render(() => (
      <Popup isOpen={open()} contentLifetime={lifetime}>
        <Content />
      </Popup>
    ));
    setOpen(false);
    await Promise.resolve();
    setOpen(true);
    expect(builds).toBe(kept ? 1 : 2);
  });
});

describe("Dialog", () => {
  it("has no footer without onSave and names its close button from the catalogue", () => {
    render(() => (
      <Dialog isOpen title="Nota">
        testo
      </Dialog>
    ));
    expect(screen.getByRole("dialog").querySelector("footer")).toBeNull();
    expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
  });

  it("saves through an action and hands a failure to onError", async () => {
    const onError = vi.fn(() => true);
    const onSave = vi.fn((_signal: AbortSignal) => Promise.reject(new Error("rifiutato")));
    render(() => (
      <Dialog isOpen title="Nota" onSave={onSave} onError={onError} saveLabel="Registra">
        testo
      </Dialog>
    ));
    const save = screen.getByRole("button", { name: /Registra/ });
    expect(save.closest("footer")).toBeTruthy();
    fireEvent.click(save);
    await waitFor(() => expect(onError).toHaveBeenCalledWith(new Error("rifiutato")));
    expect(onSave.mock.calls[0]?.[0]).toBeInstanceOf(AbortSignal);
  });
});
