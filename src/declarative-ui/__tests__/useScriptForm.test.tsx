// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@solidjs/testing-library";
import { CurrentWindowContext, type WindowHandle, type WindowInstance } from "@vantrel/plinthkit";
import { createPermissionCatalog } from "../../tavix-api/permissionCatalog";
import { RPC_ERROR_EVENT } from "../../tavix/rpcErrors";
import { encodeDocument } from "../../tavix/runtime-document";
import { useScriptForm, type ScriptFormController } from "../ScriptForm";

const calls = vi.hoisted(() => ({ form_submit: vi.fn(), form_cancel: vi.fn(async () => undefined) }));
vi.mock("../../tavix-api", () => ({ api: { runtime_agents: calls } }));
vi.mock("../../tavix/connection", () => ({
  useTavixConnection: () => ({ client: () => null, sessionSignal: () => null }),
}));
const permissions = vi.hoisted(() => ({ tree: null as unknown }));
vi.mock("../../remote-services", () => ({ usePermissions: () => permissions.tree }));

afterEach(() => {
  cleanup();
  calls.form_submit.mockReset();
  calls.form_cancel.mockReset().mockResolvedValue(undefined);
});

const VERSION = 2n ** 53n + 1n;
const view = {
  operations: [{ id: "submit" }, { id: "probe", access: "invoke" }],
  layout: { type: "group", children: [] },
};
const session = (phase: string, version = VERSION, extra: Record<string, unknown> = {}) =>
  encodeDocument({
    id: "s-1",
    version,
    phase,
    title: "Cambio formato",
    ...(phase === "form" ? { view } : {}),
    ...extra,
  });

/** A controller in a window whose closing the test can trigger; the errors it presented. */
function mountController() {
  const closeHooks: (() => void)[] = [];
  const handle: WindowHandle = {
    show: () => undefined,
    close: () => closeHooks.splice(0).forEach((hook) => hook()),
    onHide: () => () => undefined,
    onBeforeClose: (hook) => {
      closeHooks.push(hook);
      return () => undefined;
    },
  };
  const tree = createPermissionCatalog();
  permissions.tree = tree;
  const onComplete = vi.fn();
  const presented: string[] = [];
  const listen = (event: Event) => presented.push(String((event as CustomEvent).detail));
  window.addEventListener(RPC_ERROR_EVENT, listen);
  let form!: ScriptFormController;
  render(() => (
    <CurrentWindowContext.Provider value={{ windowPub: handle } as WindowInstance}>
      {(() => {
        form = useScriptForm(onComplete);
        return null;
      })()}
    </CurrentWindowContext.Provider>
  ));
  return { form, handle, onComplete, presented, tree };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("useScriptForm", () => {
  it.each([
    ["a pending session is started with null and shows its form", "pending", "form", 1, 0],
    ["a session that answers complete never shows and completes", "complete", null, 0, 1],
    ["a cancelled session is cleared", "cancelled", null, 0, 0],
    ["a failed session stays", "failed", "failed", 0, 0],
  ])("%s", async (_name, opened, shown, submits, completions) => {
    const { form, onComplete } = mountController();
    calls.form_submit.mockResolvedValue(session("form", VERSION + 1n));
    await form.open(async () => session(opened));
    await settle();
    expect(form.session()?.phase ?? null).toBe(shown);
    expect(calls.form_submit).toHaveBeenCalledTimes(submits);
    if (submits > 0) {
      const [id, version, operation, input] = calls.form_submit.mock.calls[0] ?? [];
      expect([id, version, operation, input]).toEqual(["s-1", VERSION, "start", encodeDocument(null)]);
    }
    expect(onComplete).toHaveBeenCalledTimes(completions);
    expect(form.busy()).toBe(false);
  });

  it("submits with the exact version, and completes on the last answer", async () => {
    const { form, onComplete } = mountController();
    await form.open(async () => session("form"));
    calls.form_submit.mockResolvedValueOnce(session("form", VERSION + 1n));
    await form.run("submit", { lotto: "L2407-118", pezzi: 1200 });
    expect(calls.form_submit.mock.calls[0]?.slice(0, 3)).toEqual(["s-1", VERSION, "submit"]);
    expect(form.session()?.version).toBe(VERSION + 1n);
    calls.form_submit.mockResolvedValueOnce(session("complete", VERSION + 2n));
    await form.run("submit", {});
    expect(calls.form_submit.mock.calls[1]?.[1]).toBe(VERSION + 1n);
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(form.session()).toBeNull();
  });

  it("refuses an operation whose access the user lacks, and runs it once granted", async () => {
    const { form, tree } = mountController();
    await form.open(async () => session("form"));
    expect([form.canRun("submit"), form.canRun("undeclared"), form.canRun("probe")]).toEqual([
      true,
      true,
      false,
    ]);
    await form.run("probe", {});
    expect(calls.form_submit).not.toHaveBeenCalled();
    tree.impianti.PROTOCOL_INVOKE = true;
    expect(form.canRun("probe")).toBe(true);
  });

  it("presents an open failure and a malformed session, and opens nothing", async () => {
    const { form, presented } = mountController();
    await form.open(() => Promise.reject(new Error("Modulo x non trovato")));
    await form.open(async () => ({ nodes: [] }));
    expect(presented).toEqual(["Modulo x non trovato", "Invalid document size"]);
    expect([form.session(), form.busy()]).toEqual([null, false]);
  });

  it("drops the session when a submit fails", async () => {
    const { form, presented } = mountController();
    await form.open(async () => session("form"));
    calls.form_submit.mockRejectedValueOnce(
      new Error("Versione della sessione non aggiornata: riaprire il modulo"),
    );
    await form.run("submit", {});
    expect(form.session()).toBeNull();
    expect(presented).toEqual(["Versione della sessione non aggiornata: riaprire il modulo"]);
  });

  it("marks the session failed when its cancel fails, and opens no other until the window closes", async () => {
    const { form, presented } = mountController();
    await form.open(async () => session("form"));
    calls.form_cancel.mockRejectedValueOnce(new Error("Sessione s-1 non trovata"));
    await form.cancel();
    expect(form.session()).toMatchObject({ id: "s-1", phase: "failed", view: undefined });
    expect(presented).toEqual(["Sessione s-1 non trovata"]);
    const start = vi.fn(async () => session("form"));
    await form.open(start);
    expect(start).not.toHaveBeenCalled();
  });

  it("cancels on the server the session an open brings after the window closed", async () => {
    const { form, handle } = mountController();
    let answer!: (document: unknown) => void;
    const opening = form.open(() => new Promise((resolve) => (answer = resolve)) as never);
    handle.close();
    expect(calls.form_cancel).not.toHaveBeenCalled();
    answer(session("form"));
    await opening;
    expect(calls.form_cancel.mock.calls).toEqual([["s-1"]]);
    expect(form.session()).toBeNull();
  });

  it("cancels the open session once when the window closes", async () => {
    const { form, handle } = mountController();
    await form.open(async () => session("form"));
    handle.close();
    cleanup();
    await settle();
    expect(calls.form_cancel.mock.calls).toEqual([["s-1"]]);
  });
});
