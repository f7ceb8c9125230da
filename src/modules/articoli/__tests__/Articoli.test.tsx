// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@solidjs/testing-library";
import { TavixRemoteError } from "@vantrel/tavix";
import * as plinthkit from "@vantrel/plinthkit";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import type { PermissionTree } from "../../../tavix-api/permissionCatalog";
import { tableRows } from "../../../test-kit/fakeServer";
import { allPermissions, renderWindow } from "../../../test-kit/renderWindow";
import { Articoli } from "../Articoli";
import { ConfigurazioneMacchinariDistintaBase } from "../ArticleMachineConfiguration";
import { MACHINE_DOMAIN } from "../../connessione-macchinari/MachineEditors";
import type { ArticleMachineConfiguration, MachineCatalog } from "../../../tavix-api/types";
import { ArticleRowActions, DELETE_FAILURE_MS } from "../articleRowActions";
import { defineAppWindow, everyUser } from "../../../windows/defineAppWindow";
import { noArguments } from "../../../windows/windowArguments";
import type { ArticleListRowView } from "../../../tavix-api/types";
import { api } from "../../../tavix-api";
import { createSignal } from "solid-js";
import { recordBodies } from "./requestBodies";

beforeAll(stubLayoutApis);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const pooled = (value: string) => ({ value, decode: () => value, toString: () => value });
const split = (units: number) => ({ upper: 0, lower: units * 1000 });
const articleRow = (id: number, quantity: number, hasBom = false) => ({
  id,
  quantity: split(quantity),
  bottle_size: split(0),
  pieces_per_blister: split(0),
  unit: pooled("PZ"),
  code: pooled(`ART${id}`),
  description: pooled(`Articolo ${id}`),
  classification: pooled("Imballaggi / Primari / Flaconi"),
  has_bom: hasBom,
});
const stockRow = (code: string) => ({
  minimum_quantity: split(1),
  quantity: split(2),
  balance: split(1),
  ordered_quantity: split(0),
  unit: pooled("PZ"),
  code: pooled(code),
  description: pooled(code),
});

// The row actions of two rows as the "Articoli" tab draws them.
const RowActionsWindow = defineAppWindow({
  title: "Azioni",
  guard: everyUser,
  args: noArguments,
  page: () => (
    <>
      {[articleRow(1, 0), articleRow(2, 5, true)].map((row) => (
        <div data-testid={`row-${row.id}`}>
          <ArticleRowActions row={() => row as unknown as ArticleListRowView} />
        </div>
      ))}
    </>
  ),
});

const answers = (deleteAnswer: unknown = undefined) => ({
  "articoli_select::get_classificazioni": [],
  "articoli_select::get_articoli_search": [],
  "articoli_main_page::get_articoli": () => tableRows([articleRow(1, 0), articleRow(2, 5, true)]),
  "articoli_main_page::get_giacenze": () => tableRows([stockRow("A")]),
  "articoli_main_page::get_sotto_scorta": () => tableRows([stockRow("B")]),
  "articoli_main_page::delete_articolo": deleteAnswer,
});

const streamCalls = (shown: Awaited<ReturnType<typeof renderWindow>>, path: string) =>
  shown.server.calls.filter((call) => call.path === path);

describe("the articles page", () => {
  it.each([
    ["Articoli", "articoli_main_page::get_articoli", 7],
    ["Giacenze", "articoli_main_page::get_giacenze", 1],
    ["Sotto scorta", "articoli_main_page::get_sotto_scorta", 1],
  ] as const)("on %s sorts by Codice ascending with its own code", async (label, path, code) => {
    const shown = await renderWindow(Articoli, undefined, {
      permissions: allPermissions(),
      answers: answers(),
    });
    fireEvent.click(screen.getByRole("tab", { name: label }));
    await waitFor(() => expect(streamCalls(shown, path).length).toBeGreaterThan(0));
    // No filter goes out as None, never as an empty text.
    expect(streamCalls(shown, path)[0]?.args).toEqual([
      { order_by: 0 },
      { variant: "None" },
      { variant: "None" },
    ]);
    const header = await waitFor(() => {
      const headers = screen.getAllByRole("columnheader", { name: /Codice/ });
      const visible = headers.at(-1);
      if (!visible) throw new Error("no Codice header");
      return visible;
    });
    fireEvent.click(header);
    await waitFor(() => expect(streamCalls(shown, path).at(-1)?.args[0]).toEqual({ order_by: code }));
  });

  it("lets only an article without stock be deleted, and shows a refusal for 5,000 ms", async () => {
    const refusal = new TavixRemoteError(15, "L'articolo è usato in 2 distinte base");
    const notify = vi.spyOn(plinthkit, "notify");
    const shown = await renderWindow(RowActionsWindow, undefined, {
      permissions: allPermissions(),
      answers: answers(() => {
        throw refusal;
      }),
    });
    const buttons = screen.getAllByRole("button", { name: "Elimina articolo" });
    expect(buttons.map((button) => (button as HTMLButtonElement).disabled)).toEqual([false, true]);
    const machines = screen.getAllByRole("button", { name: "Configura macchinari per distinta base" });
    expect(machines.map((button) => (button as HTMLButtonElement).disabled)).toEqual([true, false]);
    fireEvent.click(buttons[0] as HTMLElement);
    fireEvent.click(await screen.findByRole("button", { name: "Elimina" }));
    await screen.findByText("L'articolo è usato in 2 distinte base");
    expect(notify).toHaveBeenCalledWith({
      text: "L'articolo è usato in 2 distinte base",
      type: "danger",
      showCloseButton: true,
      closeTimeout: DELETE_FAILURE_MS,
    });
    expect(DELETE_FAILURE_MS).toBe(5_000);
    expect(
      shown.server.calls.filter((call) => call.path === "articoli_main_page::delete_articolo"),
    ).toHaveLength(1);
  });

  it("deletes the article whose button opened the confirmation, though its row shows another since", async () => {
    const [row, setRow] = createSignal(articleRow(1, 0));
    const MovingRow = defineAppWindow({
      title: "Azioni",
      guard: everyUser,
      args: noArguments,
      page: () => <ArticleRowActions row={() => row() as unknown as ArticleListRowView} />,
    });
    const shown = await renderWindow(MovingRow, undefined, {
      permissions: allPermissions(),
      answers: answers(),
    });
    const bodies = recordBodies(shown.server);
    fireEvent.click(screen.getByRole("button", { name: "Elimina articolo" }));
    const confirm = await screen.findByRole("button", { name: "Elimina" });
    // The list is read again: the row's element now shows another article without stock.
    setRow(articleRow(3, 0));
    fireEvent.click(confirm);
    await waitFor(() => expect(bodies("articoli_main_page::delete_articolo")).toHaveLength(1));
    await api.articoli_main_page.delete_articolo(1);
    const [sent, expected] = bodies("articoli_main_page::delete_articolo");
    expect(sent).toBe(expected);
  });

  it.each([
    ["every flag", allPermissions(), 6],
    [
      "three flags",
      (p: PermissionTree) => {
        p.articoli.DELETE = true;
        p.articoli.MOVIMENTI_DI_MAGAZZINO = true;
        p.articoli.FORM_GET_DATA = true;
      },
      3,
    ],
    ["no flag", undefined, 0],
  ] as const)("row actions with %s", async (_name, permissions, count) => {
    await renderWindow(RowActionsWindow, undefined, { permissions, answers: answers() });
    expect(screen.getByTestId("row-1").querySelectorAll("button")).toHaveLength(count);
  });

  it("keeps the page actions disabled without their flags, and the transfer always", async () => {
    await renderWindow(Articoli, undefined, {
      permissions: (p) => {
        p.articoli.LIST = true;
        p.articoli.RETTIFICA = true;
      },
      answers: answers(),
    });
    const enabled = (name: string) => !(screen.getByRole("button", { name }) as HTMLButtonElement).disabled;
    expect(
      ["Nuovo articolo", "Rettifica giacenza", "Rettifica giacenza da file", "Spostamento di magazzino"].map(
        enabled,
      ),
    ).toEqual([false, true, false, false]);
  });
});

describe("an article's bill configuration", () => {
  const configuration = (plants: number[]): ArticleMachineConfiguration => ({
    article_id: 1,
    code: "ART1",
    description: "Articolo 1",
    boms: [{ id: 5, name: "Base", plants: plants.map((plant_id) => ({ plant_id, preset_ids: [] })) }],
  });
  const machineCatalog: MachineCatalog = {
    plants: [
      { id: 1, location_id: 1, name: "Linea 1" },
      { id: 2, location_id: 1, name: "Linea 2" },
    ],
    machines: [],
    presets: [],
    locations: [{ 0: 1, 1: "Magazzino" }],
  };

  it("removes the plant whose button opened the confirmation, though the bill was read again since", async () => {
    const shown = await renderWindow(
      ConfigurazioneMacchinariDistintaBase,
      { idArticolo: 1 },
      {
        permissions: allPermissions(),
        answers: {
          "machine_configuration::get_catalog": machineCatalog,
          "machine_configuration::get_article_configuration": configuration([1, 2]),
        },
      },
    );
    const plantNames = () =>
      screen.queryAllByRole("heading", { level: 2 }).map((heading) => heading.textContent);
    await waitFor(() => expect(plantNames()).toEqual(["Linea 1", "Linea 2"]));
    fireEvent.click(screen.getAllByRole("button", { name: "Rimuovi impianto" })[0] as HTMLElement);
    const confirm = await screen.findByRole("button", { name: "Elimina" });
    // Another client takes the first plant off the bill: the first section now shows the other plant.
    shown.server.answer("machine_configuration::get_article_configuration", configuration([2]));
    shown.invalidate(MACHINE_DOMAIN);
    await waitFor(() => expect(plantNames()).toEqual(["Linea 2"]));
    fireEvent.click(confirm);
    await waitFor(() => expect(confirm.isConnected).toBe(false));
    expect(plantNames()).toEqual(["Linea 2"]);
  });
});
