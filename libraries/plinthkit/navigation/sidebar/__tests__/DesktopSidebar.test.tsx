// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { stubResizeObserver } from "../../../components/__tests__/stub-resize-observer";
import { tabbableElements } from "../../../focus/focus-navigation";
import { flattenPages } from "../../createWindowManagerCore";
import type { SectionEntry } from "../../window-types";
import { DesktopSidebar } from "../DesktopSidebar";
import { isSectionActive } from "../section-active";
import styles from "../DesktopSidebar.module.css";

beforeAll(stubResizeObserver);
afterEach(cleanup);

const page = (title: string): SectionEntry => ({ type: "page", title });
const articoli = page("Articoli");
const inventario = page("Inventario");
const report = page("Inventario e report");
const statistiche: SectionEntry = { type: "submenu", title: "Statistiche", items: [report, inventario] };
const quiet: SectionEntry = {
  type: "submenu",
  title: "Quiet",
  items: [page("Q")],
  highlightWhenActive: false,
};
const account: SectionEntry = {
  type: "submenu",
  title: "Admin",
  description: "Amministratore",
  iconShape: "circle",
  items: [page("Impostazioni utente")],
};

function renderSidebar(sections: readonly SectionEntry[], current = 0) {
  const pages = flattenPages([...sections, account]);
  const clicks: number[] = [];
  const prefetches: number[] = [];
  const [currentPage, setCurrentPage] = createSignal(current);
  render(() => (
    <DesktopSidebar
      sections={sections}
      sidebarFooter={account}
      pages={pages}
      currentPage={currentPage()}
      sectionClick={(index) => clicks.push(index)}
      sectionPrefetch={(index) => prefetches.push(index)}
      visible
      workspaceVisible
    />
  ));
  return { pages, clicks, prefetches, setCurrentPage };
}

const button = (name: string): HTMLElement => screen.getByRole("button", { name: new RegExp(`^${name}`) });

describe("isSectionActive", () => {
  const pages = flattenPages([articoli, statistiche, quiet]);
  it.each([
    [articoli, 0, true],
    [articoli, 1, false],
    [statistiche, 2, true],
    [statistiche, 0, false],
    [quiet, 3, false],
    [articoli, -1, false],
  ] as const)("%o at page %i is %s", (entry, index, expected) => {
    expect(isSectionActive(entry, pages, index)).toBe(expected);
  });
});

describe("DesktopSidebar", () => {
  it("renders the sections in order in a drag-region navigation, then the footer with its description", () => {
    renderSidebar([articoli, statistiche]);
    const nav = screen.getByRole("navigation");
    expect(nav.getAttribute("data-drag-region")).toBe("deep");
    expect(nav.classList.contains(styles["sidebar-visible"] as string)).toBe(true);
    const names = screen.getAllByRole("button").map((b) => b.textContent);
    expect(names).toEqual(["Articoli", "Statistichechevron_right", "AdminAmministratorechevron_right"]);
    expect(button("Articoli").getAttribute("aria-current")).toBe("page");
    expect(button("Statistiche").getAttribute("aria-haspopup")).toBe("menu");
  });

  it("marks the submenu holding the current page as active", () => {
    const { setCurrentPage } = renderSidebar([articoli, statistiche]);
    setCurrentPage(2);
    expect(button("Statistiche").classList.contains(styles["sidebar-button-active"] as string)).toBe(true);
    expect(button("Articoli").getAttribute("aria-current")).toBeNull();
  });

  it("prefetches on pointer entry and opens on click with the page's index", () => {
    const { clicks, prefetches } = renderSidebar([articoli, statistiche]);
    fireEvent.pointerEnter(button("Articoli"));
    fireEvent.click(button("Articoli"));
    expect(prefetches).toEqual([0]);
    expect(clicks).toEqual([0]);
  });

  it("toggles a submenu, replaces it with another, and selects a page inside", async () => {
    const { clicks } = renderSidebar([articoli, statistiche]);
    fireEvent.click(button("Statistiche"));
    expect(await screen.findByRole("menu", { name: "Statistiche" })).toBeTruthy();
    expect(button("Statistiche").getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("navigation").classList.contains(styles.sidebarPinned as string)).toBe(true);
    fireEvent.click(button("Statistiche"));
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(button("Statistiche"));
    fireEvent.click(button("Admin"));
    expect(screen.queryByRole("menu", { name: "Statistiche" })).toBeNull();
    fireEvent.click(await screen.findByRole("menuitem", { name: "Impostazioni utente" }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(clicks).toEqual([3]);
  });

  it("closes the submenu on a press outside, but not inside it", async () => {
    renderSidebar([articoli, statistiche]);
    fireEvent.click(button("Statistiche"));
    fireEvent.pointerDown(await screen.findByRole("menuitem", { name: "Inventario" }));
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("moves through the items with wrapping arrow keys and goes back a level with Escape", async () => {
    const nested: SectionEntry = {
      type: "submenu",
      title: "Anagrafiche",
      items: [page("Clienti"), page("Fornitori")],
    };
    const account2: SectionEntry = { ...statistiche, items: [report, nested] };
    renderSidebar([account2]);
    fireEvent.click(button("Statistiche"));
    const first = await screen.findByRole("menuitem", { name: "Inventario e report" });
    const last = screen.getByRole("menuitem", { name: /^Anagrafiche/ });
    fireEvent.keyDown(first, { key: "ArrowUp" });
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(last, { key: "ArrowDown" });
    expect(document.activeElement).toBe(first);
    fireEvent.keyDown(first, { key: "ArrowLeft" });
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.keyDown(last, { key: "ArrowRight" });
    expect(await screen.findByRole("menu", { name: "Anagrafiche" })).toBeTruthy();
    expect(last.getAttribute("aria-expanded")).toBe("true");
    const clienti = screen.getByRole("menuitem", { name: "Clienti" });
    await waitFor(() => expect(document.activeElement).toBe(clienti));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu", { name: "Anagrafiche" })).toBeNull();
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button("Statistiche"));
  });

  // A click that a key made carries no pointer detail.
  const keyboardClick = (target: HTMLElement) => fireEvent.click(target, { detail: 0 });
  const arrow = (key: string) => (target: HTMLElement) => fireEvent.keyDown(target, { key });
  it.each([
    ["Enter", "Inventario e report", keyboardClick],
    ["ArrowDown", "Inventario e report", arrow("ArrowDown")],
    ["ArrowUp", "Inventario", arrow("ArrowUp")],
  ])("opens a submenu on %s with the focus on its item %s", async (_key, focused, press) => {
    renderSidebar([articoli, statistiche]);
    button("Statistiche").focus();
    press(button("Statistiche"));
    expect(await screen.findByRole("menu", { name: "Statistiche" })).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("menuitem", { name: focused })));
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button("Statistiche"));
  });

  it("leaves the focus on the button when a pointer opens the submenu", async () => {
    renderSidebar([articoli, statistiche]);
    button("Statistiche").focus();
    fireEvent.click(button("Statistiche"), { detail: 1 });
    await screen.findByRole("menu", { name: "Statistiche" });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(document.activeElement).toBe(button("Statistiche"));
  });

  it("puts the submenu in the tab order right after its button", async () => {
    renderSidebar([statistiche, articoli]);
    const opener = button("Statistiche");
    fireEvent.click(opener, { detail: 1 });
    const first = await screen.findByRole("menuitem", { name: "Inventario e report" });
    // The items are reached through their button, never at the end of the document.
    expect(tabbableElements(document.body).filter((el) => el.getAttribute("role") === "menuitem")).toEqual(
      [],
    );
    opener.focus();
    fireEvent.keyDown(opener, { key: "Tab" });
    expect(document.activeElement).toBe(first);
    fireEvent.keyDown(first, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(opener);
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.keyDown(opener, { key: "Tab" });
    fireEvent.keyDown(first, { key: "ArrowDown" });
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "Tab" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button("Articoli"));
  });

  it("measures its widened width again whenever a font finishes loading, also after the first", async () => {
    let natural = 100;
    const scrollWidth = vi
      .spyOn(HTMLElement.prototype, "scrollWidth", "get")
      .mockImplementation(() => natural);
    const fonts = Object.assign(new EventTarget(), { ready: Promise.resolve() });
    Object.defineProperty(document, "fonts", { value: fonts, configurable: true });
    try {
      renderSidebar([articoli, statistiche]);
      await Promise.resolve();
      const nav = screen.getByRole("navigation");
      const target = () => nav.style.getPropertyValue("--this-element-target-width");
      const measured = (width: number) => `calc(${width}px + 0.75rem)`;
      // The padding and gaps of the buttons add to the widest text.
      const extra = Number(/\d+/.exec(target())?.[0]) - natural;
      // A face used only once the sections show (a weight, a subset) arrives later and widens the titles.
      natural = 128;
      fonts.dispatchEvent(new Event("loadingdone"));
      expect(target()).toBe(measured(128 + extra));
    } finally {
      Reflect.deleteProperty(document, "fonts");
      scrollWidth.mockRestore();
    }
  });

  it("shows the scroll arrows only towards the hidden part and separates the footer", async () => {
    const viewport = vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(500);
    const client = vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(200);
    renderSidebar([articoli, statistiche]);
    await Promise.resolve();
    expect(screen.queryByRole("button", { name: "Scorri pagine in alto" })).toBeNull();
    expect(screen.getByRole("button", { name: "Scorri pagine in basso" })).toBeTruthy();
    const footer = button("Admin").parentElement as HTMLElement;
    expect(footer.classList.contains(styles.sidebarFooterSeparated as string)).toBe(true);
    viewport.mockRestore();
    client.mockRestore();
  });
});
