// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen, waitFor } from "@solidjs/testing-library";
import { createComputed, createRoot, createSignal, type JSX } from "solid-js";
import type { TavixClient } from "@vantrel/tavix";
import {
  createConnection,
  OverlayHost,
  QueryClient,
  QueryClientProvider,
  DesktopWindowManager,
  itITMessages,
  LocaleProvider,
  type DesktopWindowManagerProps,
  type SectionEntry,
} from "@vantrel/plinthkit";
import { AppFrame } from "../AppFrame";
import { loadAppSections } from "../app-sections-loader";
import { loadRpcLayer } from "../rpc-layer-loader";
import { settingsIconUrl } from "../assets/sectionIcons";
import { generatedAvatarUrl } from "../components/generatedAvatarUrl";
import { useProfileImage } from "../components/ProfileImageContext";
import { createSessionState, SessionContext } from "../remote-services/sessionContext";
import { ConnectionProvider } from "../tavix/connection";
import { createPermissionCatalog, type PermissionTree } from "../tavix-api/permissionCatalog";
import type { UserSession } from "../tavix/openSession";
import type { WindowControls } from "../window-controls-desktop";
import { stubLayoutApis } from "./dom-stubs";

interface FakeProfile {
  nominativo: string;
  profile_image: { variant: "None" } | { variant: "Some"; value: Uint8Array };
}

const profileQuery = vi.hoisted(() => ({
  descriptors: [] as unknown[],
  value: (): unknown => null,
}));
vi.mock("../tavix/serverQuery", () => ({
  useCachedServerQuery: (descriptor: () => unknown) => {
    profileQuery.descriptors.push(descriptor);
    return [() => (descriptor() ? profileQuery.value() : null), () => Promise.resolve(undefined), () => null];
  },
}));

// The sections and the RPC layer are chunks of their own, loaded before anybody logs in.
beforeAll(async () => {
  stubLayoutApis();
  await Promise.all([loadAppSections(), loadRpcLayer()]);
}, 120_000);
afterEach(() => {
  cleanup();
  profileQuery.descriptors.length = 0;
  profileQuery.value = () => null;
});

const controls: WindowControls = Object.freeze({
  isMaximized: () => false,
  minimize: () => undefined,
  toggleMaximize: () => Promise.resolve(),
  close: () => undefined,
});

type Grant = (tree: PermissionTree) => void;

function permissionsWith(...grants: Grant[]): PermissionTree {
  const tree = createPermissionCatalog();
  for (const grant of grants) grant(tree);
  return tree;
}

const grantAll = (tree: PermissionTree): void => {
  const walk = (node: Record<string, unknown>): void => {
    for (const [key, value] of Object.entries(node)) {
      if (typeof value === "boolean") node[key] = true;
      else walk(value as Record<string, unknown>);
    }
  };
  walk(tree as unknown as Record<string, unknown>);
};

const user = (username: string, permissions: PermissionTree): UserSession => ({
  id: 7,
  username,
  permissions,
  wire: {} as UserSession["wire"],
});

function mount(initial: UserSession | null, options: { realFrame?: boolean } = {}) {
  const state = createRoot(() => createSessionState(() => undefined));
  state.replace(initial);
  const [loggedIn, setLoggedIn] = createSignal(initial !== null);
  let frame: DesktopWindowManagerProps | undefined;
  let setAvatar: ((url: string) => void) | undefined;
  const shownSections: (readonly SectionEntry[])[] = [];
  const Probe = (props: DesktopWindowManagerProps): JSX.Element => {
    frame = props;
    setAvatar = useProfileImage();
    createComputed(() => shownSections.push(props.sections));
    return null;
  };
  render(() => (
    <LocaleProvider messages={itITMessages}>
      <SessionContext.Provider value={state.context}>
        {/* A page's reads and selects need the cache, a connection (here one that never opens) and the
            overlay host, as in the application. */}
        <QueryClientProvider client={new QueryClient()}>
          <ConnectionProvider
            connection={createConnection<TavixClient>({ connect: () => new Promise(() => undefined) })}
          >
            <OverlayHost>
              <AppFrame
                loggedIn={loggedIn()}
                WindowManager={options.realFrame ? DesktopWindowManager : Probe}
                windowControls={controls}
              />
            </OverlayHost>
          </ConnectionProvider>
        </QueryClientProvider>
      </SessionContext.Provider>
    </LocaleProvider>
  ));
  return {
    state,
    setLoggedIn,
    frame: () => frame as DesktopWindowManagerProps,
    shownSections,
    setAvatar: (url: string) => setAvatar?.(url),
  };
}

const titles = (entries: readonly SectionEntry[] | undefined): string[] =>
  (entries ?? []).map((e) => e.title);
const footerItems = (frame: DesktopWindowManagerProps) => frame.sidebarFooter?.items ?? [];
const anagrafiche = (frame: DesktopWindowManagerProps) =>
  footerItems(frame).find((item) => item.title === "Anagrafiche");

const REGISTRIES = [
  "Comuni",
  "Agenti",
  "Metodi di pagamento",
  "Ubicazioni",
  "Gruppi clienti",
  "Classificazione clienti",
  "Classificazione articoli",
  "Categorie commerciali articoli",
  "Categorie articoli",
  "Linee articoli",
  "Liste clienti",
  "Liste articoli",
  "Canvas",
];

describe("AppFrame sections", () => {
  it("offers every section in menu order, with the frame's fixed props, to a user with all permissions", () => {
    const { frame } = mount(user("admin", permissionsWith(grantAll)));
    expect(titles(frame().sections)).toEqual([
      "Articoli",
      "Fornitori",
      "Ordini a fornitore",
      "Produzione",
      "Clienti",
      "Ordini da cliente",
      "Connessione macchinari",
      "Statistiche",
    ]);
    expect(frame()).toMatchObject({
      appName: "Vantrel",
      logoUrl: expect.stringMatching(/\/logo-header-32-[0-9a-f]+\.png$/),
      sidebarVisible: true,
      workspaceVisible: true,
      windowControls: controls,
    });
    for (const section of frame().sections) {
      expect(section.iconColor).toBe("theme");
      expect(section.iconSelected).toBeTruthy();
      expect(section.iconNotSelected).toBeTruthy();
      expect(section.iconSelected).not.toBe(section.iconNotSelected);
    }
    const statistics = frame().sections.at(-1);
    expect(statistics).toMatchObject({ type: "submenu", description: "Inventario e report" });
    expect(statistics?.items).toMatchObject([
      { type: "page", title: "Inventario", description: "Giacenze storiche per lotto", iconColor: "theme" },
    ]);
    expect(statistics?.items?.[0]?.iconSelected).toBe(statistics?.iconSelected);
  });

  it.each<[string, Grant[], string[]]>([
    ["only statistiche.VIEW", [(p) => (p.statistiche.VIEW = true)], ["Statistiche"]],
    ["ordini via carico.LIST", [(p) => (p.fornitori.carico.LIST = true)], ["Ordini a fornitore"]],
    ["ordini da cliente via scarico.LIST", [(p) => (p.clienti.scarico.LIST = true)], ["Ordini da cliente"]],
    ["one impianti flag", [(p) => (p.impianti.STORICO_VIEW = true)], ["Connessione macchinari"]],
    [
      "articoli and clienti",
      [(p) => (p.articoli.LIST = true), (p) => (p.clienti.LIST = true)],
      ["Articoli", "Clienti"],
    ],
    ["no permission", [], []],
  ])("with %s offers its sections", (_case, grants, expected) => {
    const { frame } = mount(user("u", permissionsWith(...grants)));
    expect(titles(frame().sections)).toEqual(expected);
  });

  it("shows the single page of a statistiche-only user at login", async () => {
    mount(
      user(
        "stat",
        permissionsWith((p) => (p.statistiche.VIEW = true)),
      ),
      { realFrame: true },
    );
    const shown = await screen.findByRole("region", { name: "Inventario", hidden: true });
    expect(shown.querySelector("h1")?.textContent).toBe("Inventario");
    expect(
      screen.getAllByRole("region", { hidden: true }).filter((r) => r.className.includes("page")),
    ).toHaveLength(1);
  });

  it("offers nothing while logged out and follows the login state", () => {
    const { frame, setLoggedIn, state } = mount(null);
    expect(frame()).toMatchObject({ sections: [], sidebarVisible: false, workspaceVisible: false });
    expect(frame().sidebarFooter).toBeUndefined();
    state.replace(user("admin", permissionsWith(grantAll)));
    setLoggedIn(true);
    expect(frame().sections).toHaveLength(8);
    expect(frame().sidebarFooter?.title).toBe("admin");
    setLoggedIn(false);
    state.replace(null);
    expect(frame().sections).toEqual([]);
    expect(frame().sidebarFooter).toBeUndefined();
  });

  it("keeps sections and account while a dropped connection logs in again", () => {
    const { frame, state, shownSections } = mount(user("admin", permissionsWith(grantAll)));
    const sections = frame().sections;
    const footer = frame().sidebarFooter;
    state.replace(null);
    expect(frame().sections).toBe(sections);
    expect(frame().sidebarFooter).toBe(footer);
    state.replace(user("admin", permissionsWith(grantAll)));
    expect(frame().sections.map((s) => s.windowBuilder)).toEqual(sections.map((s) => s.windowBuilder));
    // Never an empty list in between, which would close every window.
    expect(shownSections.map((shown) => shown.length)).not.toContain(0);
  });

  it("gives a new user with other permissions other sections", () => {
    const { frame, state } = mount(user("admin", permissionsWith(grantAll)));
    state.replace(
      user(
        "stat",
        permissionsWith((p) => (p.statistiche.VIEW = true)),
      ),
    );
    expect(titles(frame().sections)).toEqual(["Statistiche"]);
  });
});

describe("AppFrame account entry", () => {
  it("lists settings, agents and the registries with user management last for a full user", () => {
    const { frame } = mount(user("admin", permissionsWith(grantAll)));
    const footer = frame().sidebarFooter;
    expect(footer).toMatchObject({ type: "submenu", iconShape: "circle", iconColor: "image" });
    expect(titles(footerItems(frame()))).toEqual(["Impostazioni utente", "Remote agents", "Anagrafiche"]);
    expect(footerItems(frame())[0]).toMatchObject({ description: "Foto profilo e password" });
    expect(anagrafiche(frame())?.description).toBe("Tabelle e configurazioni");
    expect(titles(anagrafiche(frame())?.items)).toEqual([...REGISTRIES, "Gestione utenti"]);
    const entries = [...footerItems(frame()), ...(anagrafiche(frame())?.items ?? [])];
    for (const entry of entries) {
      expect(entry).toMatchObject({ iconSelected: settingsIconUrl, iconNotSelected: settingsIconUrl });
      expect(entry.iconColor).toBe("theme");
    }
  });

  it.each<[string, Grant[], string[] | undefined]>([
    [
      "gestione_utenti.MANAGE without ANAGRAFICHE",
      [(p) => (p.gestione_utenti.MANAGE = true)],
      ["Gestione utenti"],
    ],
    ["gestione_utenti.VIEW", [(p) => (p.gestione_utenti.VIEW = true)], ["Gestione utenti"]],
    ["ANAGRAFICHE only", [(p) => (p.impostazioni.ANAGRAFICHE = true)], REGISTRIES],
    ["neither", [(p) => (p.statistiche.VIEW = true)], undefined],
  ])("with %s shows its Anagrafiche items", (_case, grants, expected) => {
    const { frame } = mount(user("u", permissionsWith(...grants)));
    const submenu = anagrafiche(frame());
    if (expected === undefined) {
      expect(submenu).toBeUndefined();
      expect(titles(footerItems(frame()))).toEqual(["Impostazioni utente"]);
    } else {
      expect(titles(submenu?.items)).toEqual(expected);
    }
  });

  it("shows Remote agents for any runtime_agents flag", () => {
    const { frame } = mount(
      user(
        "u",
        permissionsWith((p) => (p.runtime_agents.CRITICAL_LOG_VIEW = true)),
      ),
    );
    expect(titles(footerItems(frame()))).toEqual(["Impostazioni utente", "Remote agents"]);
  });

  it("titles a user without a full name by the user name, with a generated avatar", async () => {
    profileQuery.value = (): FakeProfile => ({ nominativo: "  ", profile_image: { variant: "None" } });
    const { frame } = mount(user("admin", permissionsWith()));
    await waitFor(() => expect(frame().sidebarFooter?.iconSelected).toBe(generatedAvatarUrl("admin")));
    expect(frame().sidebarFooter).toMatchObject({ title: "admin", description: "admin" });
    const svg = decodeURIComponent(frame().sidebarFooter?.iconNotSelected ?? "");
    expect(svg).toContain(">AD</text>");
  });

  it.each<[string, FakeProfile["profile_image"], string]>([
    ["an empty picture", { variant: "Some", value: new Uint8Array(0) }, generatedAvatarUrl("Maria Rossi")],
    ["no picture", { variant: "None" }, generatedAvatarUrl("Maria Rossi")],
    ["a picture", { variant: "Some", value: new Uint8Array([1, 2, 3]) }, "data:image/png;base64,AQID"],
  ])("with %s shows the right avatar under the full name", async (_case, picture, avatar) => {
    profileQuery.value = (): FakeProfile => ({ nominativo: " Maria Rossi ", profile_image: picture });
    const { frame } = mount(user("mrossi", permissionsWith()));
    await waitFor(() => expect(frame().sidebarFooter?.iconSelected).toBe(avatar));
    expect(frame().sidebarFooter).toMatchObject({ title: "Maria Rossi", description: "mrossi" });
  });

  it("uses the session's user name while the profile has no answer", async () => {
    const { frame } = mount(user("magazzino", permissionsWith()));
    await waitFor(() => expect(frame().sidebarFooter?.iconSelected).toBe(generatedAvatarUrl("magazzino")));
  });

  it("reads the profile only while logged in", () => {
    const { setLoggedIn } = mount(user("admin", permissionsWith()));
    const descriptor = profileQuery.descriptors[0] as () => { metadata: { path: string } } | null;
    expect(descriptor()?.metadata.path).toBe("settings_user::get_profile");
    setLoggedIn(false);
    expect(descriptor()).toBeNull();
  });

  it("takes a new avatar from the profile image context at once", async () => {
    const { frame, setAvatar } = mount(user("admin", permissionsWith()));
    await waitFor(() => expect(frame().sidebarFooter?.iconSelected).toBe(generatedAvatarUrl("admin")));
    setAvatar("data:image/png;base64,AA==");
    expect(frame().sidebarFooter?.iconSelected).toBe("data:image/png;base64,AA==");
  });
});
