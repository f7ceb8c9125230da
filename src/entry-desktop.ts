// The page's entry: the start-up controller first, then the application, then the reveal. In a plain
// browser the controller is inert and the same entry runs the application.
import { DesktopWindowManager } from "@vantrel/plinthkit";
import { bootstrap } from "./bootstrap";
import { loadAppSections } from "./app-sections-loader";
import { loadRpcLayer } from "./rpc-layer-loader";
import { createDesktopStartup, revealAfterFailure } from "./startup-desktop";
import { FIRST_SCREEN_FONTS, loadStartupFonts } from "./startup-fonts";
import { windowControls } from "./window-controls-desktop";
import { desktopShell } from "./window-controls-desktop-bridge";
import { SMALL_LOGO } from "./assets/logo";
import "./entry-desktop.css";
// The toolkit's global sheet comes last, after the components' rules as it always has; part of the entry,
// the document requests it beside the script, and the first render finds it applied.
import "../libraries/plinthkit/styles/global.css";

const startup = createDesktopStartup();
// The logo is decoded while the fonts and the application load, so that the login card's image, a
// start-up image the reveal waits for, finds it decoded; the same sources pick the same picture.
const logo = new Image();
logo.srcset = SMALL_LOGO.card.srcset;
logo.src = SMALL_LOGO.card.src;
Promise.resolve()
  .then(() => logo.decode())
  .catch(() => undefined);
// The login page is mounted and laid out once its faces are there, so that it is laid out once; the global
// sheet that declares them came with the document, so they load from here on.
const firstScreenFonts = loadStartupFonts(FIRST_SCREEN_FONTS);
// Inside the host nothing fades before the reveal (see entry-desktop.css); a plain browser shows
// the page as it loads.
const root = document.documentElement;
if (desktopShell()) root.dataset["startup"] = "";
const revealed = (): void => void delete root.dataset["startup"];

// Mounting holds the page's only thread for a while; the window handshake's answers would wait behind it,
// and each of its requests goes out only when the previous answer is read. Settled first (the fonts load
// meanwhile), it no longer follows the mount. Its failure is the bootstrap's to report, as before.
const handshake = startup.ready.catch(() => undefined);

async function start(): Promise<void> {
  await Promise.all([firstScreenFonts, handshake]);
  const application = bootstrap(
    { WindowManager: DesktopWindowManager, windowControls },
    { ready: startup.ready },
  );
  await application.ready;
  await startup.reveal();
  revealed();
  // The RPC layer, then the codecs the first screen did not need; a binding mismatch among them is a
  // failed start. The screens behind the login load meanwhile. The other faces of the text font are not loaded here:
  // each face that loads makes the engine lay out and repaint all text, and one landing in the first
  // frames after the reveal shows a half-repainted page. The engine loads a face when a screen first
  // draws with it.
  await Promise.all([loadRpcLayer().then((layer) => layer.compileCodecsWhenIdle()), loadAppSections()]);
}

start().catch((error: unknown) => {
  if (startup.signal.aborted && error === startup.signal.reason) return;
  console.error("Desktop startup failed", error);
  revealAfterFailure()
    .catch((revealError: unknown) => console.error("Desktop startup failed", revealError))
    .finally(revealed);
});
