import type { SectionEntry, WindowBuilder } from "../window-types";

export interface AccountEntryOptions {
  /** The profile's full name, when there is one. */
  readonly fullName?: string | undefined;
  /** The session's user name. */
  readonly username?: string | undefined;
  /** The current avatar's image URL. */
  readonly avatarUrl: string;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- section windows take arguments of any shape
  readonly userSettings: WindowBuilder<any>;
  /** Present only when the user may see the remote agents. */
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- as above
  readonly remoteAgents?: WindowBuilder<any> | undefined;
  /** The registry pages the user may open, in menu order, "Gestione utenti" last when allowed. */
  readonly registries: readonly SectionEntry[];
  /** The icon of the menu's own items (not of the registries, which bring theirs). */
  readonly itemIcon?: string | undefined;
}

/** The sidebar footer: the user's submenu with the round avatar. */
export function accountEntry(options: AccountEntryOptions): SectionEntry {
  const fullName = options.fullName?.trim() ?? "";
  const username = options.username ?? "";
  const icon =
    options.itemIcon === undefined
      ? {}
      : { iconSelected: options.itemIcon, iconNotSelected: options.itemIcon };
  const items: SectionEntry[] = [
    {
      type: "page",
      title: "Impostazioni utente",
      description: "Foto profilo e password",
      windowBuilder: options.userSettings,
      ...icon,
    },
  ];
  if (options.remoteAgents)
    items.push({ type: "page", title: "Remote agents", windowBuilder: options.remoteAgents, ...icon });
  if (options.registries.length > 0) {
    items.push({
      type: "submenu",
      title: "Anagrafiche",
      description: "Tabelle e configurazioni",
      items: options.registries,
      ...icon,
    });
  }
  return Object.freeze({
    type: "submenu",
    title: fullName || username || "Account",
    description: username,
    iconSelected: options.avatarUrl,
    iconNotSelected: options.avatarUrl,
    iconShape: "circle",
    iconColor: "image",
    items: Object.freeze(items),
  });
}
