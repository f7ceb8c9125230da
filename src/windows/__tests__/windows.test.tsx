// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, screen } from "@solidjs/testing-library";
import type { WindowBuilder } from "@vantrel/plinthkit";
import { PERMISSION_DENIED_TEXT } from "../../remote-services";
import { createPermissionCatalog, type PermissionTree } from "../../tavix-api/permissionCatalog";
import { allPermissions, renderWindow } from "../../test-kit/renderWindow";
import { tableRows } from "../../test-kit/fakeServer";
import { stubLayoutApis } from "../../__tests__/dom-stubs";
import { ModificaArticolo } from "../../modules/articoli/FormArticolo";
import {
  ConvalidaOrdineDaCliente,
  NuovoOrdineDaCliente,
} from "../../modules/ordini-da-cliente/FormOrdineDaCliente";
import { OrdiniAFornitore } from "../../modules/ordini-a-fornitore/OrdiniAFornitore";
import { DistintaBaseProduzione } from "../../modules/produzione/DistintaBaseProduzione";
import { ALL_WINDOWS, type CatalogWindow } from "../allWindows";
import { NOT_FOUND_TEXT, PENDING_PAGE_TEXT } from "../defineAppWindow";
import { exampleArguments } from "../windowArguments";

beforeAll(stubLayoutApis);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const settle = async (): Promise<void> => {
  for (let i = 0; i < 10; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

const cases = ALL_WINDOWS.map((window) => [`${window.module} ${window.name}`, window] as const);
const example = (window: CatalogWindow) => exampleArguments(window.description.args);
const requiresArguments = (window: CatalogWindow): boolean =>
  window.description.args !== null && Object.values(window.description.args).some((field) => !field.optional);
const guarded = (window: CatalogWindow): boolean =>
  !window.description.guard(createPermissionCatalog(), example(window));
/** What a page itself asked of the server, leaving out the session's own calls. */
const pageCalls = (paths: readonly string[]): string[] =>
  paths.filter((path) => !path.startsWith("utils_") && !path.startsWith("events::"));

const accountPage = ALL_WINDOWS.find((window) => window.name === "UserSettings") as CatalogWindow;

const heading = (): string | null => screen.queryByRole("heading", { level: 1 })?.textContent ?? null;

describe("every window", () => {
  it("is found once in the catalog, and only the account page is open to a user without flags", () => {
    expect(new Set(ALL_WINDOWS.map((window) => window.builder)).size).toBe(ALL_WINDOWS.length);
    const open = ALL_WINDOWS.filter((window) =>
      window.description.guard(createPermissionCatalog(), example(window)),
    ).map((window) => window.name);
    expect(open).toEqual(["UserSettings"]);
  });

  it.each(cases)("%s declares a title, a guard and its arguments", (_name, window) => {
    const { title, guard, args } = window.description;
    expect(title(example(window))).toMatch(/\S/);
    expect(guard(allPermissions(), example(window))).toBe(true);
    expect(args === null || Object.values(args).every((field) => typeof field.accepts === "function")).toBe(
      true,
    );
  });

  it.each(cases)("%s opens its page for a user with every flag", async (_name, window) => {
    const shown = await renderWindow(window.builder, example(window), { permissions: allPermissions() });
    expect(shown.title).toBe(window.description.title(example(window)));
    expect(screen.queryByText(PERMISSION_DENIED_TEXT)).toBeNull();
    expect(screen.queryByText(NOT_FOUND_TEXT)).toBeNull();
    // A page still to be built names its window.
    if (screen.queryByText(PENDING_PAGE_TEXT)) expect(heading()).toBe(shown.title);
    else expect(heading()).toMatch(/\S/);
  });

  it.each(cases.filter(([, window]) => guarded(window)))(
    "%s refuses a user without its flags",
    async (_name, window) => {
      await renderWindow(window.builder, example(window));
      expect(screen.getByRole("status").textContent).toBe(PERMISSION_DENIED_TEXT);
      expect(heading()).toBeNull();
    },
  );

  it.each(cases.filter(([, window]) => requiresArguments(window)))(
    "%s opened without its arguments shows that nothing was found",
    async (_name, window) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
      const shown = await renderWindow(window.builder as WindowBuilder<unknown>, undefined, {
        permissions: allPermissions(),
      });
      shown.prefetch(window.builder, undefined);
      await settle();
      expect(screen.getByRole("alert").textContent).toBe(NOT_FOUND_TEXT);
      expect(heading()).toBe(shown.title);
      // Nothing is asked of the server for a window that cannot open.
      expect(pageCalls(shown.server.paths())).toEqual([]);
      expect(warn).not.toHaveBeenCalled();
    },
  );

  it.each(cases.filter(([, window]) => window.description.prefetches))(
    "%s prefetches from the server; a refusal is logged and the window opens as usual",
    async (_name, window) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
      // Pointed at from another page: the window's own page would already have read what it warms.
      const host = await renderWindow(accountPage.builder, undefined, { permissions: allPermissions() });
      await settle();
      const before = host.server.calls.length;
      host.prefetch(window.builder, example(window));
      await settle();
      const asked = host.server.calls.slice(before).map((call) => call.path);
      expect(asked.length).toBeGreaterThan(0);
      for (const path of asked) {
        expect(warn).toHaveBeenCalledWith(`vantrel: prefetch of ${path} failed`, expect.anything());
      }
      cleanup();
      await renderWindow(window.builder, example(window), { permissions: allPermissions() });
      expect(screen.queryByText(PERMISSION_DENIED_TEXT)).toBeNull();
      expect(heading()).toMatch(/\S/);
    },
  );

  it.each(cases.filter(([, window]) => window.description.prefetches && guarded(window)))(
    "%s prefetches nothing for a user it refuses",
    async (_name, window) => {
      const shown = await renderWindow(window.builder, example(window));
      const before = shown.server.calls.length;
      shown.prefetch(window.builder, example(window));
      await settle();
      expect(pageCalls(shown.server.paths().slice(before))).toEqual([]);
    },
  );
});

type Grant = (p: PermissionTree) => void;
const grants = (...flags: Grant[]): PermissionTree => {
  const tree = createPermissionCatalog();
  for (const grant of flags) grant(tree);
  return tree;
};
const insertOrder: Grant = (p) => (p.clienti.ordini.FORM_INSERT = true);
const readOrder: Grant = (p) => (p.clienti.ordini.FORM_GET_DATA = true);
const startProduction: Grant = (p) => (p.produzione.AVVIA_PRODUZIONE = true);
const inProgress: Grant = (p) => (p.produzione.PRODUZIONE_IN_CORSO = true);

describe("guards that follow the arguments", () => {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- windows of several argument shapes
  it.each<[string, WindowBuilder<any>, PermissionTree, unknown, boolean]>([
    ["a new empty order with the insert flag", NuovoOrdineDaCliente, grants(insertOrder), {}, true],
    ["a copy without reading orders", NuovoOrdineDaCliente, grants(insertOrder), { idOrdineCopy: 4 }, false],
    [
      "a copy that may read the order",
      NuovoOrdineDaCliente,
      grants(insertOrder, readOrder),
      { idOrdineCopy: 4 },
      true,
    ],
    [
      "a validation without reading",
      ConvalidaOrdineDaCliente,
      grants(insertOrder),
      { idOrdineDaConvalidare: 2 },
      false,
    ],
    [
      "a validation that may read",
      ConvalidaOrdineDaCliente,
      grants(insertOrder, readOrder),
      { idOrdineDaConvalidare: 2 },
      true,
    ],
    ["a start", DistintaBaseProduzione, grants(startProduction), { idProduzione: 3, kind: "avvia" }, true],
    [
      "a run with the start flag only",
      DistintaBaseProduzione,
      grants(startProduction),
      { idProduzione: 3, kind: "update" },
      false,
    ],
    [
      "a run in progress",
      DistintaBaseProduzione,
      grants(inProgress),
      { idProduzione: 3, kind: "update" },
      true,
    ],
  ])("%s", (_case, builder, permissions, args, allowed) => {
    const window = ALL_WINDOWS.find((entry) => entry.builder === builder);
    expect(window?.description.guard(permissions, args)).toBe(allowed);
  });

  it.each([
    ["avvia", "Avvia produzione"],
    ["update", "Distinta produzione"],
  ] as const)("the bill of materials opened as %s is titled %s", async (kind, title) => {
    const shown = await renderWindow(
      DistintaBaseProduzione,
      { idProduzione: 3, kind },
      { permissions: allPermissions() },
    );
    expect(shown.title).toBe(title);
    expect(heading()).toBe(title);
  });
});

describe("prefetches", () => {
  it("start the open supplier orders only for a user who sees that tab", async () => {
    const receiptsOnly = await renderWindow(OrdiniAFornitore, undefined, {
      permissions: (p) => (p.fornitori.carico.LIST = true),
    });
    receiptsOnly.prefetch(OrdiniAFornitore);
    await settle();
    expect(receiptsOnly.server.paths()).not.toContain("ordini_a_fornitore_main_page::get_ordini");
    cleanup();
    const orders = await renderWindow(OrdiniAFornitore, undefined, {
      permissions: (p) => (p.fornitori.ordini.LIST = true),
      answers: { "ordini_a_fornitore_main_page::get_ordini": () => tableRows([]) },
    });
    orders.prefetch(OrdiniAFornitore);
    await settle();
    const call = orders.server.calls.find(
      (entry) => entry.path === "ordini_a_fornitore_main_page::get_ordini",
    );
    expect(call?.args).toEqual([
      { order_by: 0 },
      { variant: "Some", value: false },
      "",
      { from: { variant: "None" }, to: { variant: "None" } },
    ]);
  });

  it("read the suppliers of the article being changed besides the lookups", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const shown = await renderWindow(ModificaArticolo, { idArticolo: 7 }, { permissions: allPermissions() });
    shown.prefetch(ModificaArticolo, { idArticolo: 7 });
    await settle();
    expect(shown.server.paths()).toEqual(
      expect.arrayContaining([
        "articoli_select::get_fornitori_articolo",
        "articoli_select::get_unita_di_misura",
        "general::get_iva_corrente",
      ]),
    );
  });
});

// The checker refuses arguments of the wrong shape before anything runs.
export function typeChecks(open: <T>(builder: WindowBuilder<T>, args?: T) => void): void {
  // @ts-expect-error a string id where a number is expected
  open(ModificaArticolo, { idArticolo: "7" });
  // @ts-expect-error a kind the window does not know
  open(DistintaBaseProduzione, { idProduzione: 1, kind: "chiudi" });
  open(ModificaArticolo, { idArticolo: 7 });
}
