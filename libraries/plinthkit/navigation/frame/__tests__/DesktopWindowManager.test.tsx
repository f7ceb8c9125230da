// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal, type JSX } from "solid-js";
import { stubResizeObserver } from "../../../components/__tests__/stub-resize-observer";
import { useScrollViewport } from "../../../components/layout/ScrollViewportContext";
import { defineWindow } from "../../defineWindow";
import { useWindowManager } from "../../window-contexts";
import type { SectionEntry, WindowManagerApi } from "../../window-types";
import { LocaleProvider } from "../../../locales/LocaleProvider";
import { itITMessages } from "../../../locales/it-IT";
import { DesktopWindowManager } from "../DesktopWindowManager";
import type { DesktopWindowControls } from "../window-controls";

beforeAll(() => {
  stubResizeObserver();
  Element.prototype.scrollIntoView ??= () => {};
});
afterEach(cleanup);

let api: WindowManagerApi | undefined;
let scrollViewport: HTMLElement | undefined;
const form = defineWindow("Scheda", () => <p>scheda</p>);
const section = (title: string): SectionEntry => ({
  type: "page",
  title,
  windowBuilder: defineWindow(title, (): JSX.Element => {
    api = useWindowManager();
    scrollViewport = useScrollViewport();
    return <p>{title}</p>;
  }),
});

function fakeControls(fail = false) {
  const [isMaximized, setMaximized] = createSignal(false);
  const calls: string[] = [];
  const controls: DesktopWindowControls = {
    isMaximized,
    minimize: () => calls.push("minimize"),
    toggleMaximize: () => {
      calls.push("toggleMaximize");
      return fail ? Promise.reject(new Error("refused")) : undefined;
    },
    close: () => calls.push("close"),
  };
  return { controls, calls, setMaximized };
}

function renderFrame(loggedIn: boolean, controls?: DesktopWindowControls) {
  const sections = loggedIn ? [section("Articoli"), section("Clienti")] : [];
  return render(() => (
    <LocaleProvider messages={itITMessages}>
      <DesktopWindowManager
        appName="Vantrel"
        logoUrl="/logo.png"
        sections={sections}
        sidebarVisible={loggedIn}
        workspaceVisible={loggedIn}
        {...(controls ? { windowControls: controls } : {})}
      />
    </LocaleProvider>
  ));
}

describe("DesktopWindowManager", () => {
  it("shows the brand and the window controls while logged out, without sidebar or content", () => {
    const { controls, calls } = fakeControls();
    renderFrame(false, controls);
    expect(screen.getByText("Vantrel")).toBeTruthy();
    expect(screen.queryByRole("navigation", { hidden: true })?.className).toMatch(/hidden/);
    expect(screen.getByRole("main", { hidden: true }).className).toMatch(/bodyHidden/);
    for (const name of ["Riduci finestra", "Ingrandisci finestra", "Chiudi finestra"])
      fireEvent.click(screen.getByRole("button", { name }));
    return waitFor(() => expect(calls).toEqual(["minimize", "toggleMaximize", "close"]));
  });

  it("follows the maximized state in the middle control and drops control failures", async () => {
    const { controls, calls, setMaximized } = fakeControls(true);
    renderFrame(false, controls);
    setMaximized(true);
    fireEvent.click(screen.getByRole("button", { name: "Ripristina finestra" }));
    await waitFor(() => expect(calls).toEqual(["toggleMaximize"]));
    setMaximized(false);
    expect(screen.getByRole("button", { name: "Ingrandisci finestra" })).toBeTruthy();
  });

  it("hands a failed control to the error callback with the action's name", async () => {
    const { controls } = fakeControls(true);
    const failures: [string, unknown][] = [];
    render(() => (
      <LocaleProvider messages={itITMessages}>
        <DesktopWindowManager
          sections={[]}
          workspaceVisible={false}
          windowControls={controls}
          onWindowControlError={(action, error) => failures.push([action, error])}
        />
      </LocaleProvider>
    ));
    fireEvent.click(screen.getByRole("button", { name: "Ingrandisci finestra" }));
    await waitFor(() => expect(failures).toEqual([["toggleMaximize", new Error("refused")]]));
  });

  it("marks the header and the brand as drag regions", () => {
    const view = renderFrame(false);
    const header = screen.getByRole("button", { name: "Chiudi finestra" }).closest("[data-drag-region]");
    expect(header?.getAttribute("data-drag-region")).toBe("deep");
    const brand = screen.getByText("Vantrel");
    expect(brand.getAttribute("data-drag-region")).toBe("");
    expect(brand.parentElement?.getAttribute("data-drag-region")).toBe("");
    expect(view.container.querySelector("[style*='--plinthkit-tablet-navigation-height']")).toBeTruthy();
  });

  it("shows tabs only for further windows, selects the opened one and closes through its tab", async () => {
    renderFrame(true);
    await screen.findByText("Articoli", { selector: "p" });
    expect(scrollViewport).toBe(screen.getByRole("main"));
    expect(screen.queryByRole("button", { name: /^Chiudi Articoli/ })).toBeNull();
    api?.open(form);
    api?.open(form);
    const closers = await screen.findAllByRole("button", { name: "Chiudi Scheda" });
    expect(closers).toHaveLength(2);
    const titles = screen.getAllByRole("button", { name: "Scheda" });
    expect(titles.map((b) => b.getAttribute("aria-current"))).toEqual([null, "page"]);
    fireEvent.click(titles[0] as HTMLElement);
    await waitFor(() => expect(titles[0]?.getAttribute("aria-current")).toBe("page"));
    fireEvent.click(closers[0] as HTMLElement);
    await waitFor(() => expect(screen.getAllByRole("button", { name: "Chiudi Scheda" })).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Clienti" }));
    await screen.findByText("Clienti", { selector: "p" });
    expect(screen.getByRole("button", { name: "Scheda" }).getAttribute("aria-current")).toBeNull();
  });

  it("opens a section from the sidebar", async () => {
    const spy = vi.fn();
    renderFrame(true);
    fireEvent.click(screen.getByRole("button", { name: "Clienti" }));
    spy(await screen.findByText("Clienti", { selector: "p" }));
    expect(spy).toHaveBeenCalledOnce();
  });
});
