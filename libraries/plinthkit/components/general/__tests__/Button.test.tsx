// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { createSignal, ErrorBoundary, Show } from "solid-js";
import { createAction } from "../../../utils/action";
import { ActionButton } from "../ActionButton";
import { Button } from "../Button";
import { stubResizeObserver } from "../../__tests__/stub-resize-observer";

beforeAll(stubResizeObserver);
afterEach(cleanup);

describe("Button", () => {
  it.each([
    [{}, true],
    [{ disabled: true }, false],
    [{ loading: true }, false],
    [{ noInteractions: true }, false],
  ])("with %o passes clicks on: %s", (props, passes) => {
    const onClick = vi.fn();
    const view = render(() => (
      <Button {...props} onClick={onClick}>
        Salva
      </Button>
    ));
    fireEvent.click(view.getByRole("button"));
    expect(onClick).toHaveBeenCalledTimes(passes ? 1 : 0);
  });

  it("shows the spinner in place of its icon while loading", () => {
    const [loading, setLoading] = createSignal(false);
    const view = render(() => (
      <Button icon="save" loading={loading()}>
        Salva
      </Button>
    ));
    const button = view.getByRole("button") as HTMLButtonElement;
    expect(button.querySelector('[role="progressbar"]')).toBeNull();
    setLoading(true);
    expect(button.querySelector('[role="progressbar"]')).not.toBeNull();
    expect(button.disabled).toBe(true);
    // 24px at 16px per rem
    expect((button.querySelector('[role="progressbar"]') as HTMLElement).style.width).toBe("1.5rem");
  });

  it.each([
    ["a label", () => <Button>Testo</Button>, false, "Testo"],
    ["no label", () => <Button icon="add" />, true, "add"],
    ["forceEmpty", () => <Button forceEmpty>Testo</Button>, true, ""],
  ])("with %s is square-padded: %s", (_name, view, empty, text) => {
    const button = render(view).getByRole("button");
    expect(button.className.includes("empty")).toBe(empty);
    expect(button.textContent).toBe(text);
  });
});

describe("ActionButton", () => {
  it("is disabled and spinning while its action runs", async () => {
    let finish!: () => void;
    const run = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const view = render(() => {
      const action = createAction({ run });
      return <ActionButton action={action}>Salva</ActionButton>;
    });
    const button = view.getByRole("button") as HTMLButtonElement;
    expect(button.getAttribute("type")).toBe("button");
    fireEvent.click(button);
    expect(button.disabled).toBe(true);
    expect(button.querySelector('[role="progressbar"]')).not.toBeNull();
    fireEvent.click(button);
    expect(run).toHaveBeenCalledTimes(1);
    finish();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(button.disabled).toBe(false);
  });

  it("hands a failure to the nearest error boundary", async () => {
    function Failing() {
      const action = createAction({ run: () => Promise.reject(new Error("boom")) });
      return <ActionButton action={action}>Salva</ActionButton>;
    }
    const view = render(() => (
      <ErrorBoundary fallback={(error: Error) => <p>caught {error.message}</p>}>
        <Failing />
      </ErrorBoundary>
    ));
    fireEvent.click(view.getByRole("button"));
    expect(await view.findByText("caught boom")).toBeTruthy();
  });

  it("reports a failure globally once the button is gone", async () => {
    const original = globalThis.reportError;
    const reported = vi.fn();
    globalThis.reportError = reported;
    try {
      let fail!: (error: Error) => void;
      const [shown, setShown] = createSignal(true);
      // The action outlives the button: its owner stays while the button goes.
      const view = render(() => {
        const action = createAction({ run: () => new Promise<void>((_ok, ko) => (fail = ko)) });
        return (
          <Show when={shown()}>
            <ActionButton action={action}>Salva</ActionButton>
          </Show>
        );
      });
      fireEvent.click(view.getByRole("button"));
      setShown(false);
      fail(new Error("late"));
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(reported).toHaveBeenCalledWith(new Error("late"));
    } finally {
      globalThis.reportError = original;
    }
  });
});
