// Minimal desktop entry until the application start-up exists: inside the host it asks for the
// reveal once the page is laid out; in a plain browser it does nothing.

interface DesktopShell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

interface DesktopGlobal {
  __VANTREL_DESKTOP__?: boolean;
  __VANTREL_SHELL__?: DesktopShell;
}

const nextFrame = (): Promise<void> => new Promise((resolve) => requestAnimationFrame(() => resolve()));

async function revealWhenLaidOut(shell: DesktopShell): Promise<void> {
  await document.fonts.ready;
  await nextFrame();
  await nextFrame();
  await shell.invoke("reveal_desktop_window");
}

const host = globalThis as DesktopGlobal;
const shell = host.__VANTREL_DESKTOP__ === true ? host.__VANTREL_SHELL__ : undefined;
if (shell !== undefined) {
  revealWhenLaidOut(shell).catch((error: unknown) => console.error("Desktop startup failed", error));
}
