// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@solidjs/testing-library";
import { createRoot, createSignal, onCleanup, Show, type JSX } from "solid-js";
import { KeepAlive } from "../../../utils/KeepAlive";
import { OverlayHost } from "../OverlayHost";
import { useOverlayHost, type OverlayHostApi } from "../overlay-context";
import { createSharedOverlayPool, defineOverlay, useOverlay } from "../overlay-definition";
import { defineOverlayEngine, type OverlayDeactivationReason, type OverlaySession } from "../overlay-engine";

let builds = 0;
const testEngine = defineOverlayEngine<string>("test", (props) => {
  builds++;
  return (
    <Show when={props.open}>
      <div data-testid="surface">{props.session?.payload}</div>
    </Show>
  );
});

function makeSession(payload: string, closes: OverlayDeactivationReason[] = []): OverlaySession<string> {
  return { id: Symbol(payload), engine: testEngine, pool: null, payload, close: (r) => void closes.push(r) };
}

function Grab(props: { into: (api: OverlayHostApi) => void; children?: JSX.Element }): JSX.Element {
  props.into(useOverlayHost());
  return props.children;
}

afterEach(cleanup);

describe("OverlayHost", () => {
  it("renders sessions in its portal, reuses the slot's component and reports diagnostics", async () => {
    builds = 0;
    let api!: OverlayHostApi;
    render(() => (
      <OverlayHost>
        <Grab into={(a) => (api = a)} />
      </OverlayHost>
    ));
    const first = makeSession("one");
    api.activate(first);
    expect(document.querySelector("[data-plinthkit-overlay-host]")?.textContent).toBe("one");
    expect(api.diagnostics()).toEqual([{ name: "test", allocated: 1, active: 1 }]);
    api.deactivate(first, "programmatic", false);
    await new Promise((resolve) => setTimeout(resolve, 0));
    api.activate(makeSession("two"));
    expect(document.querySelector("[data-testid=surface]")?.textContent).toBe("two");
    expect(builds).toBe(1);
  });

  it.each([
    [
      "a nested host",
      () => (
        <OverlayHost>
          <OverlayHost />
        </OverlayHost>
      ),
      "plinthkit: OverlayHost cannot be nested. Mount exactly one OverlayHost for each Solid application root.",
    ],
    [
      "no host",
      () => <Grab into={() => undefined} />,
      "plinthkit: this component requires an ancestor <OverlayHost>.",
    ],
  ])("refuses %s", (_name, view, message) => {
    expect(() => render(view)).toThrow(message);
  });

  it("closes the caller's session with owner-dispose when the caller goes or its keep-alive hides", () => {
    let api!: OverlayHostApi;
    const [shown, setShown] = createSignal(true);
    const [mounted, setMounted] = createSignal(true);
    const closes: OverlayDeactivationReason[] = [];
    render(() => (
      <OverlayHost>
        <Show when={shown()}>
          {(() => {
            const [get] = KeepAlive(() => <Grab into={(a) => (api = a)} />, mounted);
            return get();
          })()}
        </Show>
      </OverlayHost>
    ));
    api.activate(makeSession("a", closes));
    setMounted(false);
    expect(closes).toEqual(["owner-dispose"]);
    api.activate(makeSession("b", closes)); // a hidden caller cannot open
    expect(closes).toEqual(["owner-dispose", "owner-dispose"]);
    setMounted(true);
    api.activate(makeSession("c", closes));
    setShown(false);
    expect(closes).toEqual(["owner-dispose", "owner-dispose", "owner-dispose"]);
  });
});

describe("overlay definitions and shared pools", () => {
  it("sets a host definition up once and an owner definition per user, disposed with it", () => {
    const log: string[] = [];
    const make = (lifetime: "host" | "owner") =>
      defineOverlay({
        lifetime,
        setup: () => {
          log.push(`setup ${lifetime}`);
          onCleanup(() => log.push(`dispose ${lifetime}`));
          return lifetime;
        },
        render: (shared: string, props: { n: number }) => `${shared}${props.n}`,
      });
    const host = make("host");
    const owner = make("owner");
    const [users, setUsers] = createSignal(2);
    const rendered: unknown[] = [];
    function User(): JSX.Element {
      rendered.push(useOverlay(host)({ n: 1 }), useOverlay(owner)({ n: 2 }));
      return null;
    }
    const view = render(() => (
      <OverlayHost>
        <Show when={users() > 1}>
          <User />
        </Show>
        <User />
      </OverlayHost>
    ));
    setUsers(1);
    expect(rendered).toEqual(["host1", "owner2", "host1", "owner2"]);
    expect(log).toEqual(["setup host", "setup owner", "setup owner", "dispose owner"]);
    view.unmount();
    expect(log.slice(4).sort()).toEqual(["dispose host", "dispose owner"]);
    expect(() => createRoot(() => useOverlay(host))).toThrow(
      "plinthkit: this component requires an ancestor <OverlayHost>.",
    );
    expect(() => useOverlay(host)).toThrow("plinthkit: useOverlay must be called inside a Solid owner.");
  });

  it("counts users of a shared pool per host and refuses use after disposal", () => {
    let api!: OverlayHostApi;
    render(() => (
      <OverlayHost>
        <Grab into={(a) => (api = a)} />
      </OverlayHost>
    ));
    const shared = createSharedOverlayPool(testEngine);
    const a = shared.acquire(api);
    const b = shared.acquire(api);
    expect(b.pool).toBe(a.pool);
    a.release();
    a.release();
    expect(a.pool.disposed).toBe(false);
    b.release();
    expect(a.pool.disposed).toBe(true);
    expect(shared.acquire(api).pool).not.toBe(a.pool);
    shared.dispose();
    expect(() => shared.acquire(api)).toThrow("Select resource has been disposed");
  });
});
