// The page's entry: the start-up controller first, then the application, then the reveal. In a plain
// browser the controller is inert and the same entry runs the application.
import { DesktopWindowManager, loadGlobalStyle } from "@vantrel/plinthkit";
import { bootstrap } from "./bootstrap";
import { compileCodecsWhenIdle } from "./codec-warmup";
import { createDesktopStartup, revealAfterFailure } from "./startup-desktop";
import { LATER_FONTS, loadStartupFonts } from "./startup-fonts";
import { windowControls } from "./window-controls-desktop";
import { LOGO_URL } from "./assets/logo";
import "./entry-desktop.css";

const startup = createDesktopStartup();

// The logo is large: it is decoded while the style sheet and the application load, so that the login
// card's image, a start-up image the reveal waits for, finds it decoded.
const logo = new Image();
logo.src = LOGO_URL;
Promise.resolve()
  .then(() => logo.decode())
  .catch(() => undefined);

async function start(): Promise<void> {
  await loadGlobalStyle();
  const application = bootstrap(
    { WindowManager: DesktopWindowManager, windowControls },
    { ready: startup.ready },
  );
  await application.ready;
  await startup.reveal();
  // What the first screen did not need. A font that fails here only falls back; a binding mismatch
  // among the codecs is a failed start.
  loadStartupFonts(LATER_FONTS).catch((error: unknown) => console.error("Loading a font failed", error));
  await compileCodecsWhenIdle();
}

start().catch((error: unknown) => {
  if (startup.signal.aborted && error === startup.signal.reason) return;
  console.error("Desktop startup failed", error);
  revealAfterFailure().catch((revealError: unknown) => console.error("Desktop startup failed", revealError));
});
