import { createSignal, type Component, type JSX } from "solid-js";
import type { DesktopWindowManagerProps } from "@vantrel/plinthkit";
import { AppFrame } from "./AppFrame";
import { loadAppSections } from "./app-sections-loader";
import { LoginPage } from "./LoginPage";
import { RemoteServices, type LoginPageProps as LoginSlotProps } from "./remote-services";
import type { WindowControls } from "./window-controls-desktop";
import "./App.css";

export interface AppProps {
  WindowManager: Component<DesktopWindowManagerProps>;
  windowControls: WindowControls;
}

// The sections usually loaded in idle time after the reveal; a login made before waits for them.
const LoginSlot = (props: LoginSlotProps): JSX.Element => (
  <LoginPage
    loginCallback={(username, password) => loadAppSections().then(() => props.login(username, password))}
    updateRequired={props.updateRequired}
    loggedIn={props.loggedIn}
  />
);

/** The connection root around the frame; the login page shows until somebody is logged in. */
export function App(props: AppProps): JSX.Element {
  const [loggedIn, setLoggedIn] = createSignal(false);
  return (
    <RemoteServices onLoginStateChanged={setLoggedIn} loginPage={LoginSlot}>
      <AppFrame
        loggedIn={loggedIn()}
        WindowManager={props.WindowManager}
        windowControls={props.windowControls}
      />
    </RemoteServices>
  );
}
