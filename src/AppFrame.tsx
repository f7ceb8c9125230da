import { createEffect, createMemo, createSignal, type Component, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import type { DesktopWindowManagerProps, SectionEntry } from "@vantrel/plinthkit";
import { loadedAppSections } from "./app-sections-loader";
import { SMALL_LOGO } from "./assets/logo";
import { generatedAvatarUrl } from "./components/generatedAvatarUrl";
import { profileImageDataUrl } from "./components/profileImageDataUrl";
import { ProfileImageContext } from "./components/ProfileImageContext";
import { usePermissions, useSessionInfo } from "./remote-services";
import { loadedRpcLayer } from "./rpc-layer-loader";
import type { UserProfileView } from "./tavix-api";
import { useCachedServerQuery } from "./tavix/serverQuery";
import type { WindowControls } from "./window-controls-desktop";

export interface AppFrameProps {
  loggedIn: boolean;
  WindowManager: Component<DesktopWindowManagerProps>;
  windowControls: WindowControls;
}

const pictureOf = (profile: UserProfileView | null): Uint8Array | null => {
  const picture = profile?.profile_image;
  return picture?.variant === "Some" && picture.value instanceof Uint8Array ? picture.value : null;
};

/** The desktop frame with the sections and the account menu that the logged-in user may use. */
export function AppFrame(props: AppFrameProps): JSX.Element {
  const session = useSessionInfo();
  const permissions = usePermissions();
  // A login waits for the RPC layer, so it has loaded whenever somebody is logged in.
  const [profile] = useCachedServerQuery(() => {
    const layer = loadedRpcLayer();
    return props.loggedIn && layer ? layer.callDescriptor(layer.api.settings_user.get_profile) : null;
  }, true);
  // While a dropped connection logs in again there is no session, but the user has not left: the
  // frame keeps what it shows, so the window manager does not close every window on a reconnection.
  const reconnecting = (): boolean => props.loggedIn && session() === null;

  const fullName = (): string => {
    const current = profile();
    const layer = loadedRpcLayer();
    return current && layer ? layer.wireText(current.nominativo).trim() : "";
  };
  const displayName = (): string | undefined => fullName() || session()?.username || undefined;

  const [avatar, setAvatar] = createSignal(generatedAvatarUrl("?"));
  createEffect(() => {
    if (reconnecting()) return;
    setAvatar(profileImageDataUrl(pictureOf(profile()), displayName()));
  });

  // Nothing is offered until the sections have loaded; a login waits for them.
  const sections = createMemo<SectionEntry[]>(
    (shown) => (reconnecting() ? shown : (loadedAppSections()?.appSections(permissions) ?? [])),
    [],
  );
  const account = createMemo<SectionEntry | undefined>((shown) =>
    reconnecting()
      ? shown
      : loadedAppSections()?.appAccountEntry(permissions, {
          fullName: fullName(),
          username: session()?.username,
          avatarUrl: avatar(),
        }),
  );

  const shownSections = (): SectionEntry[] => (props.loggedIn ? sections() : []);
  const shownFooter = (): SectionEntry | undefined => (props.loggedIn ? account() : undefined);

  return (
    <ProfileImageContext.Provider value={setAvatar}>
      <Dynamic
        component={props.WindowManager}
        appName="Vantrel"
        logoUrl={SMALL_LOGO.header(window.devicePixelRatio)}
        sections={shownSections()}
        sidebarFooter={shownFooter()}
        sidebarVisible={props.loggedIn}
        workspaceVisible={props.loggedIn}
        windowControls={props.windowControls}
      />
    </ProfileImageContext.Provider>
  );
}
