// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { exportFileTypes } from "../table-export-model";
import { chooseExportDestination, SAVE_DIALOG_TITLE } from "../table-export-destination";

const g = globalThis as Record<string, unknown>;
afterEach(() => {
  delete g.__VANTREL_DESKTOP__;
  delete g.__VANTREL_SHELL__;
  delete g.showSaveFilePicker;
  vi.restoreAllMocks();
});
const signal = () => new AbortController().signal;

describe("export destinations", () => {
  it("saves through the host's dialog, creating the file on the first write", async () => {
    const calls: [string, unknown][] = [];
    g.__VANTREL_DESKTOP__ = true;
    g.__VANTREL_SHELL__ = {
      invoke: vi.fn(async (command: string, args: unknown) => {
        calls.push([command, args]);
        return command === "dialog:save" ? "/tmp/giacenze.pdf" : command === "file:create" ? 7 : null;
      }),
    };
    const destination = await chooseExportDestination("giacenze.pdf", exportFileTypes.pdf, signal());
    expect(calls).toEqual([
      [
        "dialog:save",
        {
          title: SAVE_DIALOG_TITLE,
          defaultPath: "giacenze.pdf",
          filters: [{ name: "Documento PDF", extensions: ["pdf"] }],
        },
      ],
    ]);
    await destination?.write(new Uint8Array([1]));
    await destination?.write(new Uint8Array([2]));
    await destination?.close();
    expect(calls.slice(1).map(([command]) => command)).toEqual([
      "file:create",
      "file:write",
      "file:write",
      "resources:close",
    ]);
  });

  it.each([
    [null, 0],
    ["/tmp/x.xlsx", 1],
  ])(
    "a dialog answer of %j gives %d destinations; an empty stream still makes a file",
    async (answer, count) => {
      const invoke = vi.fn(async (command: string) => (command === "dialog:save" ? answer : 3));
      g.__VANTREL_DESKTOP__ = true;
      g.__VANTREL_SHELL__ = { invoke };
      const destination = await chooseExportDestination("x.xlsx", exportFileTypes.xlsx, signal());
      expect(destination ? 1 : 0).toBe(count);
      await destination?.close();
      if (destination)
        expect(invoke.mock.calls.map(([c]) => c)).toEqual(["dialog:save", "file:create", "resources:close"]);
    },
  );

  it("turns a refused host command into an Error", async () => {
    g.__VANTREL_DESKTOP__ = true;
    g.__VANTREL_SHELL__ = {
      invoke: async (command: string) => {
        if (command === "file:create") throw 'forbidden path: "/etc/x"';
        return "/etc/x";
      },
    };
    const destination = await chooseExportDestination("x.xlsx", exportFileTypes.xlsx, signal());
    await expect(destination?.write(new Uint8Array([1]))).rejects.toThrow('forbidden path: "/etc/x"');
  });

  it("uses the browser's save picker, quiet when the user closes it", async () => {
    const writable = {
      write: vi.fn(async () => undefined),
      close: vi.fn(async () => undefined),
      abort: vi.fn(async () => undefined),
    };
    const picker = vi.fn(async () => ({ createWritable: async () => writable }));
    g.showSaveFilePicker = picker;
    const destination = await chooseExportDestination("a.xlsx", exportFileTypes.xlsx, signal());
    expect(picker).toHaveBeenCalledWith({
      suggestedName: "a.xlsx",
      types: [
        { description: "Cartella di lavoro Excel", accept: { [exportFileTypes.xlsx.mediaType]: [".xlsx"] } },
      ],
    });
    await destination?.write(new Uint8Array([1]));
    await destination?.abort();
    expect(writable.abort).toHaveBeenCalled();
    picker.mockRejectedValueOnce(new DOMException("closed", "AbortError"));
    await expect(chooseExportDestination("a.xlsx", exportFileTypes.xlsx, signal())).resolves.toBeNull();
    picker.mockRejectedValueOnce(new DOMException("denied", "SecurityError"));
    await expect(chooseExportDestination("a.xlsx", exportFileTypes.xlsx, signal())).rejects.toThrow("denied");
  });

  it("downloads the collected bytes through a hidden link", async () => {
    vi.useFakeTimers();
    URL.createObjectURL = vi.fn(() => "blob:1");
    URL.revokeObjectURL = vi.fn();
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      expect([this.download, this.href]).toEqual(["a.pdf", "blob:1"]);
    });
    const destination = await chooseExportDestination("a.pdf", exportFileTypes.pdf, signal());
    await destination?.write(new Uint8Array([1, 2]));
    await destination?.close();
    expect(click).toHaveBeenCalledTimes(1);
    expect(document.querySelector("a")).toBeNull();
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    vi.runAllTimers();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:1");
    vi.useRealTimers();
  });

  it("refuses writes once the export's signal aborted", async () => {
    const controller = new AbortController();
    const destination = await chooseExportDestination("a.pdf", exportFileTypes.pdf, controller.signal);
    controller.abort();
    await expect(destination?.write(new Uint8Array([1]))).rejects.toThrow();
  });
});
