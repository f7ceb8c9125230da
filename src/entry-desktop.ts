// Minimal desktop entry until the application start-up exists: inside the host it asks for the
// reveal once the page is laid out; in a plain browser it does nothing.
import { desktopShell, type DesktopShell } from "./window-controls-desktop-bridge";

const nextFrame = (): Promise<void> => new Promise((resolve) => requestAnimationFrame(() => resolve()));

async function revealWhenLaidOut(shell: DesktopShell): Promise<void> {
  await document.fonts.ready;
  await nextFrame();
  await nextFrame();
  await shell.invoke("reveal_desktop_window");
}

const shell = desktopShell();
if (shell !== undefined) {
  revealWhenLaidOut(shell).catch((error: unknown) => console.error("Desktop startup failed", error));
}
