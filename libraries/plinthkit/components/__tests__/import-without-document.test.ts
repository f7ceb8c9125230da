import { describe, expect, it } from "vitest";

// Modules that only define components must load where there is no document (node tests, workers).
describe("the toolkit's components", () => {
  it("load without a document", async () => {
    expect(typeof globalThis.document).toBe("undefined");
    const toolkit = await import("@vantrel/plinthkit");
    expect(typeof toolkit.Accordion).toBe("function");
    expect(typeof toolkit.OverlayHost).toBe("function");
    // Transforming the whole toolkit on a busy machine takes a while.
  }, 90_000);
});
