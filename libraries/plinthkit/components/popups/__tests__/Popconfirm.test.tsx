// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";
import { OverlayHost } from "../../overlay/OverlayHost";
import { DeleteConfirm } from "../DeleteConfirm";
import { Popconfirm, type PopconfirmProps } from "../Popconfirm";

beforeAll(stubResizeObserver);
afterEach(cleanup);

const settle = async (): Promise<void> => {
  for (let i = 0; i < 4; i++) await new Promise((resolve) => setTimeout(resolve, 20));
};

const popover = (): HTMLElement | null =>
  document.querySelector("[data-plinthkit-floating-layer]:not([hidden]):not([inert]) [role=dialog]");

function deferred() {
  let reject!: (error: unknown) => void;
  let resolve!: (value: unknown) => void;
  const promise = new Promise((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function renderPopconfirm(props: Partial<PopconfirmProps>) {
  render(() => (
    <OverlayHost>
      <Popconfirm
        title="Confermi?"
        content={<p>Operazione irreversibile</p>}
        abortText="No"
        confirmText="Sì"
        {...props}
        trigger={(ref) => (
          <button ref={ref} type="button">
            apri
          </button>
        )}
      />
    </OverlayHost>
  ));
}

const open = async (): Promise<HTMLElement> => {
  fireEvent.click(screen.getByRole("button", { name: "apri" }));
  await settle();
  const dialog = popover();
  if (!dialog) throw new Error("the popover did not open");
  return dialog;
};

const button = (name: string): HTMLButtonElement => {
  const found = [...(popover()?.querySelectorAll("button") ?? [])].find((b) => b.textContent?.endsWith(name));
  if (!found) throw new Error(`no button ${name}`);
  return found;
};

describe("Popconfirm", () => {
  it("stays open through outside presses while confirming and hands a failure on", async () => {
    const job = deferred();
    const onConfirmError = vi.fn(() => true);
    renderPopconfirm({ onConfirm: () => job.promise, onConfirmError });
    const dialog = await open();
    expect(dialog.getAttribute("aria-labelledby")).toBeTruthy();
    expect(document.getElementById(dialog.getAttribute("aria-labelledby") ?? "")?.textContent).toBe(
      "Confermi?",
    );
    fireEvent.click(button("Sì"));
    expect(button("No").disabled).toBe(true);
    fireEvent.mouseDown(document.body);
    await settle();
    expect(popover()).toBe(dialog);
    job.reject(new Error("negato"));
    await settle();
    expect(onConfirmError).toHaveBeenCalledWith(new Error("negato"));
    expect(popover()).toBe(dialog);
    expect(button("No").disabled).toBe(false);
    expect(button("Sì").disabled).toBe(false);
  });

  it("closes when the confirmation succeeds", async () => {
    const onConfirm = vi.fn(() => Promise.resolve("fatto"));
    const onOpenChange = vi.fn();
    renderPopconfirm({ onConfirm, onOpenChange });
    await open();
    fireEvent.click(button("Sì"));
    await settle();
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(popover()).toBeNull();
    expect(onOpenChange.mock.calls).toEqual([[true], [false]]);
  });

  it("closes on abort before telling the owner, and on an outside press when idle", async () => {
    const order: string[] = [];
    renderPopconfirm({
      onAbort: () => order.push("abort"),
      onOpenChange: (now) => order.push(now ? "open" : "close"),
    });
    await open();
    fireEvent.click(button("No"));
    expect(order).toEqual(["open", "close", "abort"]);
    await settle();
    expect(popover()).toBeNull();
    await open();
    fireEvent.mouseDown(document.body);
    await settle();
    expect(popover()).toBeNull();
  });
});

describe("DeleteConfirm", () => {
  it.each([
    [false, true],
    [true, false],
  ])("disabled %s opens on click: %s", async (disabled, opens) => {
    const confirm = vi.fn();
    render(() => (
      <OverlayHost>
        <DeleteConfirm
          title="Eliminare la riga?"
          confirm={confirm}
          disabled={disabled}
          trigger={(ref) => (
            <button ref={ref} type="button">
              apri
            </button>
          )}
        />
      </OverlayHost>
    ));
    fireEvent.click(screen.getByRole("button", { name: "apri" }));
    await settle();
    expect(!!popover()).toBe(opens);
    if (!opens) return;
    expect(popover()?.textContent).toContain("warning");
    expect(button("Annulla").textContent).toBe("Annulla");
    fireEvent.click(button("Elimina"));
    await waitFor(() => expect(confirm).toHaveBeenCalledTimes(1));
  });
});
