// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { CurrentWindowContext } from "../window-contexts";
import type { WindowInstance } from "../window-types";
import { ViewportProvider } from "../../components/layout/ViewportProvider";
import { Page } from "../Page";
import { Card, PageActions, PageSection } from "../../components/general/PageSection";
import { stubResizeObserver } from "../../components/__tests__/stub-resize-observer";

beforeAll(stubResizeObserver);
afterEach(cleanup);

function fakeWindow() {
  const hides: (() => void)[] = [];
  const instance = {
    windowPub: {
      show: () => undefined,
      close: () => undefined,
      onHide: (callback: () => void) => {
        hides.push(callback);
        return () => void hides.splice(hides.indexOf(callback), 1);
      },
      onBeforeClose: () => () => undefined,
    },
  } as unknown as WindowInstance;
  return { instance, hide: () => hides.forEach((callback) => callback()), hides };
}

const fab = (): HTMLButtonElement | null => document.querySelector("body > div button[title]");

describe("Page", () => {
  it("shows no floating button without a handler", () => {
    render(() => <Page>contenuto</Page>);
    expect(fab()).toBeNull();
  });

  it("runs the save handler from its floating button and keeps it in the tree once shown", async () => {
    const save = vi.fn();
    const [handler, setHandler] = createSignal<(() => void) | undefined>(save);
    const win = fakeWindow();
    const view = render(() => (
      <CurrentWindowContext.Provider value={win.instance}>
        <Page fabOnSave={handler()}>contenuto</Page>
      </CurrentWindowContext.Provider>
    ));
    const button = fab();
    expect(button?.title).toBe("Salva");
    expect(button?.className).toMatch(/round/);
    fireEvent.click(button as HTMLButtonElement);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(save).toHaveBeenCalledTimes(1);
    win.hide();
    expect(fab()?.className).toMatch(/faded/);
    setHandler(undefined);
    expect(fab()?.className).toMatch(/absent/);
    view.unmount();
    expect(win.hides).toHaveLength(0);
  });

  it("labels the button of a primary action and makes it a pill", () => {
    render(() => <Page primaryAction={{ onClick: () => undefined, label: "Conferma", icon: "check" }} />);
    expect(fab()?.textContent).toContain("Conferma");
    expect(fab()?.className).toMatch(/pill/);
    expect(fab()?.className).toMatch(/large/);
  });
});

describe("page furniture", () => {
  it("names the actions group and sets the mobile row", () => {
    const view = render(() => (
      <ViewportProvider mode="mobile">
        <PageActions spacing="compact">
          <button>Uno</button>
        </PageActions>
      </ViewportProvider>
    ));
    const group = view.getByRole("group", { name: "Azioni pagina" });
    expect(group.className).toMatch(/compact/);
    expect(group.className).toMatch(/mobile/);
  });

  it("passes native attributes of sections and cards through", () => {
    const view = render(() => (
      <PageSection allowHorizontalScrolling data-testid="s" class="mine">
        <Card>c</Card>
      </PageSection>
    ));
    expect(view.getByTestId("s").className).toMatch(/horizontal.*mine/);
  });
});
