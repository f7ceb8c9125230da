import { describe, expect, it, vi } from "vitest";
import { chunkLoader } from "../chunk-loader";

describe("a chunk's loader", () => {
  it("imports once, shares the load among callers, and offers the module once it has loaded", async () => {
    const module = { name: "chunk" };
    const importModule = vi.fn(() => Promise.resolve(module));
    const chunk = chunkLoader(importModule);
    expect(chunk.loaded()).toBeUndefined();
    const [first, second] = await Promise.all([chunk.load(), chunk.load()]);
    await chunk.load();
    expect([first, second, chunk.loaded()]).toEqual([module, module, module]);
    expect(importModule).toHaveBeenCalledTimes(1);
  });

  it("tries a failed load again at the next call, and offers nothing meanwhile", async () => {
    const module = { name: "chunk" };
    const importModule = vi
      .fn<() => Promise<typeof module>>()
      .mockRejectedValueOnce(new TypeError("Failed to fetch dynamically imported module"))
      .mockResolvedValueOnce(module);
    const chunk = chunkLoader(importModule);
    await expect(chunk.load()).rejects.toThrow(TypeError);
    expect(chunk.loaded()).toBeUndefined();
    await expect(chunk.load()).resolves.toBe(module);
    expect(chunk.loaded()).toBe(module);
    expect(importModule).toHaveBeenCalledTimes(2);
  });
});
