// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@solidjs/testing-library";
import * as plinthkit from "@vantrel/plinthkit";
import { TavixRemoteError, TavixTransportClosedError } from "@vantrel/tavix";
import { stubLayoutApis } from "../../../__tests__/dom-stubs";
import type { ScriptFormSession } from "../../../declarative-ui/ScriptForm";
import { PERMISSION_DENIED_TEXT } from "../../../remote-services/withPermission";
import type { PermissionTree } from "../../../tavix-api/permissionCatalog";
import { allPermissions, renderWindow } from "../../../test-kit/renderWindow";
import { CONNECTION_UNAVAILABLE_MESSAGE } from "../../../tavix/errors";
import { RPC_ERROR_EVENT } from "../../../tavix/rpcErrors";
import { serverQueryTag } from "../../../tavix/serverQueryKey";
import { tableRows } from "../../../test-kit/fakeServer";
import { encodeDocument } from "../../../tavix/runtime-document";
import { SAVE_INVALID_MS, SAVE_INVALID_TEXT } from "../../fornitori/FormFornitore";
import {
  DistintaBaseProduzione,
  failedStartText,
  rebuildBomRows,
  START_FAILED_TEXT,
  startBlocked,
  type BomRow,
} from "../DistintaBaseProduzione";
import { ControlloQualita } from "../ControlloQualita";
import { OrdineDiProduzione, SHORTAGE_TEXT, shortageText } from "../OrdineDiProduzione";
import { Produzione } from "../Produzione";

beforeAll(stubLayoutApis);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const BOM = "produzione_main_page::get_distinta_base";
const TICK = "produzione_main_page::set_check_value";
const START = "produzione_ordine_di_produzine::avvia_produzione";

const received = (id: number, checked = false) => ({
  id,
  checked,
  quantity: 1000n * BigInt(id),
  code: `MP${id}`,
  description: `Materiale ${id}`,
});
const row = (id: number, checked: boolean, saving: boolean): BomRow => ({ ...received(id, checked), saving });

describe("the production bill's rows", () => {
  it.each([
    [
      "a plain answer takes the server's values",
      [row(1, true, false)],
      [received(1, false)],
      [row(1, false, false)],
    ],
    [
      "a row still saving keeps its own tick, the others follow the answer",
      [row(1, true, true), row(2, true, false)],
      [received(1, false), received(2, false)],
      [row(1, true, true), row(2, false, false)],
    ],
    ["a row the answer no longer has goes", [row(1, true, true)], [received(2, true)], [row(2, true, false)]],
  ])("%s", (_name, current, answer, expected) => {
    expect(rebuildBomRows(answer, current)).toEqual(expected);
  });

  const session = (phase: string, view?: Record<string, unknown>): ScriptFormSession => ({
    id: "s",
    version: 1n,
    phase,
    view,
    title: "",
  });
  it.each([
    ["without the flag", false, false, null, "permission"],
    ["while busy", true, true, null, "busy"],
    ["while a session is open", true, false, session("form"), "session"],
    ["after a failed start", true, false, session("failed"), "session"],
    ["with the flag and nothing running", true, false, null, null],
  ])("the start button is blocked %s", (_name, permitted, busy, current, expected) => {
    expect(startBlocked(permitted, busy, current)).toBe(expected);
  });

  it.each([
    [
      "the plant's reason",
      session("failed", { title: "La riempitrice non risponde." }),
      "La riempitrice non risponde.",
    ],
    ["the window's own text without one", session("failed"), START_FAILED_TEXT],
  ])("a failed start shows %s", (_name, current, text) => {
    expect(failedStartText(current)).toBe(text);
  });
});

describe("the shortage warning", () => {
  it.each([
    [[], null],
    [["A1", "B2"], `${SHORTAGE_TEXT}A1, B2`],
  ])("for %j", (names, text) => {
    expect(shortageText(names)).toBe(text);
  });
});

const grant =
  (...flags: (keyof PermissionTree["produzione"])[]) =>
  (tree: PermissionTree) => {
    for (const flag of flags) tree.produzione[flag] = true;
  };

describe("the production bill window", () => {
  it.each([
    ["avvia", grant("AVVIA_PRODUZIONE"), "Avvia produzione", true],
    ["update", grant("PRODUZIONE_IN_CORSO"), "Distinta produzione", false],
    ["avvia", grant("PRODUZIONE_IN_CORSO"), "Avvia produzione", null],
    ["update", grant("AVVIA_PRODUZIONE"), "Distinta produzione", null],
  ] as const)("kind %s: title and guard", async (kind, permissions, title, startButton) => {
    const shown = await renderWindow(
      DistintaBaseProduzione,
      { idProduzione: 3, kind },
      { permissions, answers: { [BOM]: [received(1)] } },
    );
    expect(shown.title).toBe(title);
    if (startButton === null) {
      expect(await screen.findByText(PERMISSION_DENIED_TEXT)).toBeTruthy();
      return;
    }
    await screen.findByText("MP1");
    expect(screen.queryAllByRole("button", { name: "Avvia produzione" }).length).toBe(startButton ? 1 : 0);
  });

  it("saves two quick ticks apart: a rebuild keeps the one in flight, a failure restores its row only", async () => {
    const pending: { resolve: () => void; reject: (error: unknown) => void }[] = [];
    const shown = await renderWindow(
      DistintaBaseProduzione,
      { idProduzione: 3, kind: "update" },
      {
        permissions: grant("PRODUZIONE_IN_CORSO", "CONTROLLO_QUALITA"),
        answers: {
          [BOM]: [received(1), received(2), received(3)],
          [TICK]: () => new Promise<void>((resolve, reject) => pending.push({ resolve, reject })),
        },
      },
    );
    const box = async (code: string) =>
      (await screen.findByRole("checkbox", { name: `Controllato ${code}` })) as HTMLInputElement;
    fireEvent.click(await box("MP1"));
    fireEvent.click(await box("MP2"));
    await waitFor(() => expect(pending.length).toBe(2));
    // Both show ticked and locked while they save.
    expect([(await box("MP1")).checked, (await box("MP2")).checked]).toEqual([true, true]);
    expect((await box("MP1")).disabled).toBe(true);
    // The first tick's change reads the bill again before the second is stored.
    shown.server.answer(BOM, [received(1, true), received(2), received(3)]);
    shown.invalidate("produzione");
    await waitFor(() => expect(shown.server.paths().filter((p) => p === BOM).length).toBe(2));
    pending[0]?.resolve();
    pending[1]?.reject(
      new TavixRemoteError(15, "La produzione è conclusa: la distinta non si modifica più."),
    );
    const second = await box("MP2");
    await waitFor(() => expect(second.checked).toBe(false));
    expect((await box("MP1")).checked).toBe(true);
    expect((await box("MP3")).checked).toBe(false);
    expect((await box("MP2")).disabled).toBe(false);
  });

  it("keeps a stored tick until the bill is read again", async () => {
    await renderWindow(
      DistintaBaseProduzione,
      { idProduzione: 3, kind: "update" },
      {
        permissions: grant("PRODUZIONE_IN_CORSO", "CONTROLLO_QUALITA"),
        answers: { [BOM]: [received(1), received(2)], [TICK]: undefined },
      },
    );
    const box = async (code: string) =>
      (await screen.findByRole("checkbox", { name: `Controllato ${code}` })) as HTMLInputElement;
    fireEvent.click(await box("MP1"));
    await waitFor(async () => expect((await box("MP1")).disabled).toBe(false));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect([(await box("MP1")).checked, (await box("MP2")).checked]).toEqual([true, false]);
  });

  it("disables the ticks without the quality flag", async () => {
    await renderWindow(
      DistintaBaseProduzione,
      { idProduzione: 3, kind: "update" },
      { permissions: grant("PRODUZIONE_IN_CORSO"), answers: { [BOM]: [received(1)] } },
    );
    const box = (await screen.findByRole("checkbox", { name: "Controllato MP1" })) as HTMLInputElement;
    expect(box.disabled).toBe(true);
  });

  it.each([
    ["a start that completes closes the window and never shows the popup", "complete", false],
    ["a failed start keeps the window with the start disabled", "failed", true],
  ])("%s", async (_name, phase, stays) => {
    const close = vi.fn();
    vi.spyOn(plinthkit, "useCurrentWindow").mockReturnValue({
      show: () => undefined,
      close,
      onHide: () => () => undefined,
      onBeforeClose: () => () => undefined,
    });
    const shown = await renderWindow(
      DistintaBaseProduzione,
      { idProduzione: 3, kind: "avvia" },
      {
        permissions: allPermissions(),
        answers: {
          [BOM]: [received(1)],
          [START]: () =>
            encodeDocument({
              id: "s-1",
              version: 2n ** 53n + 1n,
              phase,
              title: "",
              ...(phase === "failed" ? { view: { title: "Avvio non riuscito." } } : {}),
            }),
        },
      },
    );
    const start = (await screen.findByRole("button", { name: "Avvia produzione" })) as HTMLButtonElement;
    fireEvent.click(start);
    await waitFor(() => expect(shown.server.paths()).toContain(START));
    if (stays) {
      expect(await screen.findByText("Avvio non riuscito.")).toBeTruthy();
      await waitFor(() => expect(start.disabled).toBe(true));
      expect(close).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(close).toHaveBeenCalled());
    }
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("the new order window", () => {
  it("reads no bill before an article is chosen, and refuses to save an empty form", async () => {
    const notify = vi.spyOn(plinthkit, "notify");
    const shown = await renderWindow(OrdineDiProduzione, undefined, {
      permissions: grant("ORDINE_DI_PRODUZIONE"),
      answers: { "articoli_select::get_articoli_search": [] },
    });
    fireEvent.click(await screen.findByRole("button", { name: "Salva" }));
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith({
        text: SAVE_INVALID_TEXT,
        type: "danger",
        showCloseButton: true,
        closeTimeout: SAVE_INVALID_MS,
      }),
    );
    const paths = shown.server.paths();
    expect(paths.filter((p) => p.startsWith("produzione_ordine_di_produzine::"))).toEqual([]);
  });
});

describe("the new order window's choices and save", () => {
  const FORMULE = "produzione_ordine_di_produzine::get_formule";
  const IMPIANTI = "produzione_ordine_di_produzine::get_impianti";
  const NEW_ORDER = "produzione_ordine_di_produzine::nuovo_ordine_di_produzione";
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const combobox = (name: string) => screen.getByRole("combobox", { name });
  const shownText = (name: string) => combobox(name).textContent?.replace(`${name} *`, "") ?? "";
  const pick = async (name: string, text: string) => {
    fireEvent.click(combobox(name));
    await settle();
    const option = (await screen.findAllByRole("option")).find((o) => o.textContent?.includes(text));
    if (!option) throw new Error(`no option ${text} in ${name}`);
    fireEvent.click(option);
    await settle();
  };
  const chooseArticle = async (code: string) => {
    const field = combobox("Articolo") as HTMLInputElement;
    fireEvent.click(field);
    field.value = code;
    fireEvent.input(field);
    await settle();
    const option = (await screen.findAllByRole("option")).find((o) => o.textContent?.includes(code));
    if (!option) throw new Error(`no article ${code}`);
    fireEvent.click(option);
    await settle();
  };
  const open = (answer: unknown) =>
    renderWindow(OrdineDiProduzione, undefined, {
      permissions: grant("ORDINE_DI_PRODUZIONE"),
      answers: {
        "articoli_select::get_articoli_search": [
          [1, "PFV00012", "Crema viso", 1, 0],
          [2, "PFV00018", "Maschera", 1, 0],
        ],
        [FORMULE]: [
          [10, "Distinta principale"],
          [11, "Confezione espositore"],
        ],
        [IMPIANTI]: [[7, "Linea 1"]],
        [NEW_ORDER]: answer,
      },
    });
  const count = (shown: { server: { paths(): string[] } }, path: string) =>
    shown.server.paths().filter((p) => p === path).length;

  it("reads bills once an article is chosen and plants once a bill is; a new choice clears what follows", async () => {
    const shown = await open([]);
    await screen.findByRole("button", { name: "Salva" });
    expect(count(shown, FORMULE)).toBe(0);
    await chooseArticle("PFV00012");
    await waitFor(() => expect(count(shown, FORMULE)).toBe(1));
    expect(count(shown, IMPIANTI)).toBe(0);
    await pick("Distinta base", "Distinta principale");
    await waitFor(() => expect(count(shown, IMPIANTI)).toBe(1));
    await pick("Impianto", "Linea 1");
    expect(shownText("Impianto")).toContain("Linea 1");
    // Another bill clears the plant; another article clears bill and plant.
    await pick("Distinta base", "Confezione espositore");
    await waitFor(() => expect(shownText("Impianto")).not.toContain("Linea 1"));
    await pick("Impianto", "Linea 1");
    await chooseArticle("PFV00018");
    await waitFor(() => expect(shownText("Distinta base")).not.toContain("Confezione"));
    expect(shownText("Impianto")).not.toContain("Linea 1");
  });

  const fillOrder = async (withPlant = true) => {
    await screen.findByRole("button", { name: "Salva" });
    await chooseArticle("PFV00012");
    const quantity = screen.getByLabelText("Quantità *") as HTMLInputElement;
    fireEvent.focus(quantity);
    quantity.value = "1000";
    fireEvent.input(quantity);
    fireEvent.blur(quantity);
    await pick("Distinta base", "Distinta principale");
    if (withPlant) await pick("Impianto", "Linea 1");
    fireEvent.input(screen.getByLabelText("Note"), { target: { value: "Turno mattina" } });
  };
  const watchClose = () => {
    const close = vi.fn();
    vi.spyOn(plinthkit, "useCurrentWindow").mockReturnValue({
      show: () => undefined,
      close,
      onHide: () => () => undefined,
      onBeforeClose: () => () => undefined,
    });
    return close;
  };
  const notes = (notify: { mock: { calls: unknown[][] } }, type: string) =>
    notify.mock.calls
      .map(([n]) => n as { type: string; text: string })
      .filter((n) => n.type === type)
      .map((n) => n.text);

  it.each([
    ["a shortage warns and closes", ["A1", "B2"], `${SHORTAGE_TEXT}A1, B2`, true],
    ["no shortage closes without a warning", [], null, true],
    [
      "a refusal keeps the window",
      () => {
        throw new TavixRemoteError(15, "Impianto non più disponibile per questa distinta base.");
      },
      null,
      false,
    ],
  ])("%s", async (_name, answer, warning, closes) => {
    const close = watchClose();
    const notify = vi.spyOn(plinthkit, "notify");
    const shown = await open(answer);
    await fillOrder();
    fireEvent.click(screen.getByRole("button", { name: "Salva" }));
    await waitFor(() => expect(count(shown, NEW_ORDER)).toBe(1));
    await settle();
    if (closes) await waitFor(() => expect(close).toHaveBeenCalled());
    else expect(close).not.toHaveBeenCalled();
    expect(notes(notify, "warning")).toEqual(warning === null ? [] : [warning]);
  });

  it.each([
    ["without a connection nothing is sent and nothing is said", "offline", 0, []],
    ["without a plant the form does not validate", "no plant", 0, [SAVE_INVALID_TEXT]],
    ["a connection lost during the save is named as such", "drops", 1, [CONNECTION_UNAVAILABLE_MESSAGE]],
  ] as const)("%s, and the window keeps what was typed", async (_name, fault, sent, danger) => {
    const close = watchClose();
    const notify = vi.spyOn(plinthkit, "notify");
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const shown = await open(() => {
      throw new TavixTransportClosedError();
    });
    await fillOrder(fault !== "no plant");
    if (fault === "offline") shown.disconnect();
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Salva" }));
    await settle();
    await waitFor(() => expect(notes(notify, "danger")).toEqual(danger));
    expect(count(shown, NEW_ORDER)).toBe(sent);
    expect(close).not.toHaveBeenCalled();
    expect((combobox("Articolo") as HTMLInputElement).value).toContain("PFV00012");
    // Shown as typed or formatted, the quantity is still a thousand.
    expect((screen.getByLabelText("Quantità *") as HTMLInputElement).value).toMatch(/^1\.?000(,00)?$/);
    expect((screen.getByLabelText("Note") as HTMLTextAreaElement).value).toBe("Turno mattina");
    // The choices stay in the form; the lists show them while the connection lasts.
    if (fault !== "offline") {
      expect(shownText("Distinta base")).toContain("Distinta principale");
      if (fault !== "no plant") expect(shownText("Impianto")).toContain("Linea 1");
    }
  });
});

describe("the quality control sheet", () => {
  const CONTROLS = "produzione_controllo_qualita::get_controlli";
  const values = (): string[] =>
    screen.getAllByRole("textbox", { name: "Valore" }).map((input) => (input as HTMLInputElement).value);

  it.each([
    [
      "the same parameters keep every typed value",
      '[["pH", "6-8"], ["Densità", "1,0-1,2"]]',
      ["7", "1,1"],
      '[["pH","6-8","7"],["Densità","1,0-1,2","1,1"]]',
    ],
    [
      "a changed parameter starts empty, the others keep theirs",
      '[["pH","6-8"],["Viscosità","5"]]',
      ["7", ""],
      '[["pH","6-8","7"],["Viscosità","5",""]]',
    ],
  ])("read again after a reconnection, %s", async (_name, again, expected, sent) => {
    const shown = await renderWindow(
      ControlloQualita,
      { idProduzione: 4 },
      {
        permissions: grant("CONTROLLO_QUALITA"),
        answers: {
          [CONTROLS]: '[["pH","6-8"],["Densità","1,0-1,2"]]',
          "produzione_controllo_qualita::esito_positivo": undefined,
        },
      },
    );
    // The outcome's request body, where its text argument is written whole.
    const bodies: string[] = [];
    const client = shown.server.client as unknown as { finishGeneratedCall: (call: never) => unknown };
    const finish = client.finishGeneratedCall;
    client.finishGeneratedCall = (call: never) => {
      bodies.push(new TextDecoder().decode((call as { bytes: Uint8Array }).bytes));
      return finish(call);
    };
    await screen.findByText("Densità");
    const [first, second] = screen.getAllByRole("textbox", { name: "Valore" }) as HTMLInputElement[];
    for (const [input, value] of [
      [first, "7"],
      [second, "1,1"],
    ] as const) {
      fireEvent.input(input as HTMLInputElement, { target: { value } });
      fireEvent.change(input as HTMLInputElement);
    }
    shown.server.answer(CONTROLS, again);
    // A new connection refreshes every cached read, the sheet's parameters too.
    await shown.queryClient.invalidateAndWait({ tags: [serverQueryTag] });
    await waitFor(() => expect(shown.server.paths().filter((p) => p === CONTROLS).length).toBe(2));
    await waitFor(() => expect(screen.getAllByRole("textbox", { name: "Valore" }).length).toBe(2));
    expect(values()).toEqual(expected);
    fireEvent.click(screen.getByRole("button", { name: "Termina con esito positivo" }));
    await waitFor(() =>
      expect(shown.server.paths()).toContain("produzione_controllo_qualita::esito_positivo"),
    );
    expect(bodies.some((body) => body.includes(sent))).toBe(true);
  });
});

describe("a production order's notes", () => {
  const pooled = (value: string) => ({ value, decode: () => value, toString: () => value });
  const order = {
    id: 5,
    quantity: { upper: 0, lower: 100_000 },
    unit: pooled("pz"),
    code: pooled("PF1"),
    description: pooled("Prodotto finito"),
    lot: pooled("L1"),
    plant: pooled("Linea 1"),
    notes: pooled("Lotto urgente"),
  };

  const saveButton = (): HTMLButtonElement | undefined =>
    Array.from(document.querySelectorAll("button")).find((button) => button.textContent?.endsWith("Salva"));

  it("stay open with the typed text when the server refuses them, and the refusal is presented", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const presented: string[] = [];
    const listen = (event: Event): void => void presented.push(String((event as CustomEvent).detail));
    window.addEventListener(RPC_ERROR_EVENT, listen);
    try {
      await renderWindow(Produzione, undefined, {
        permissions: grant("LIST", "MODIFICA_NOTE"),
        answers: {
          "general::get_impianti": [[1, "Linea 1"]],
          "produzione_main_page::ordini_di_produzione": () => tableRows([order]),
          "produzione_main_page::set_note": () =>
            Promise.reject(new TavixRemoteError(15, "L'ordine è già avviato.")),
        },
      });
      fireEvent.click(await screen.findByRole("button", { name: "Modifica note" }));
      await waitFor(() => expect(document.querySelector("textarea")).not.toBeNull());
      const area = document.querySelector("textarea") as HTMLTextAreaElement;
      fireEvent.focus(area);
      area.value = "Lotto urgente, turno di notte";
      fireEvent.input(area);
      fireEvent.change(area);
      fireEvent.blur(area);
      fireEvent.click(saveButton() as HTMLButtonElement);
      await waitFor(() => expect(presented).toEqual(["L'ordine è già avviato."]));
      await new Promise((resolve) => setTimeout(resolve, 400));
      expect(document.querySelector("textarea")?.value).toBe("Lotto urgente, turno di notte");
      expect(saveButton()).toBeDefined();
    } finally {
      window.removeEventListener(RPC_ERROR_EVENT, listen);
    }
  });
});
