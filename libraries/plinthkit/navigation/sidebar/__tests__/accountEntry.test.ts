import { describe, expect, it } from "vitest";
import { defineWindow } from "../../defineWindow";
import type { SectionEntry } from "../../window-types";
import { accountEntry } from "../accountEntry";

const settings = defineWindow("Impostazioni utente", () => null);
const agents = defineWindow("Remote agents", () => null);
const users: SectionEntry = { type: "page", title: "Gestione utenti" };

describe("accountEntry", () => {
  it.each([
    [{ fullName: "  Maria Rossi ", username: "mrossi" }, "Maria Rossi", "mrossi"],
    [{ fullName: "   ", username: "admin" }, "admin", "admin"],
    [{}, "Account", ""],
  ])("with %o is titled %s, described %s", (names, title, description) => {
    const entry = accountEntry({ ...names, avatarUrl: "data:a", userSettings: settings, registries: [] });
    expect(entry).toMatchObject({
      type: "submenu",
      title,
      description,
      iconShape: "circle",
      iconColor: "image",
    });
    expect([entry.iconSelected, entry.iconNotSelected]).toEqual(["data:a", "data:a"]);
  });

  it("lists the settings always, the agents and the registries only when given", () => {
    const titles = (entry: SectionEntry): string[] => (entry.items ?? []).map((item) => item.title);
    const base = { avatarUrl: "x", userSettings: settings };
    expect(titles(accountEntry({ ...base, registries: [] }))).toEqual(["Impostazioni utente"]);
    const full = accountEntry({ ...base, remoteAgents: agents, registries: [users] });
    expect(titles(full)).toEqual(["Impostazioni utente", "Remote agents", "Anagrafiche"]);
    expect(full.items?.[2]).toMatchObject({ description: "Tabelle e configurazioni", items: [users] });
  });

  it("gives its own items the item icon and leaves the registries' icons alone", () => {
    const full = accountEntry({
      avatarUrl: "x",
      userSettings: settings,
      remoteAgents: agents,
      registries: [users],
      itemIcon: "data:gear",
    });
    const icons = (full.items ?? []).map((item) => [item.iconSelected, item.iconNotSelected]);
    expect(icons).toEqual([
      ["data:gear", "data:gear"],
      ["data:gear", "data:gear"],
      ["data:gear", "data:gear"],
    ]);
    expect(full.items?.[2]?.items?.[0]).toBe(users);
  });
});
