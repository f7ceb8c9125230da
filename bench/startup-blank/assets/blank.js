// The blank page of the start-up benchmark: the least a page can do before the reveal without a
// flash: read the window's state and inner size, wait until the viewport has that size, let two
// frames pass, then ask for the reveal.
const shell = window.__VANTREL_SHELL__;
const label = shell.metadata.currentWindow.label;
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

function viewportReached(size) {
  const ratio = devicePixelRatio;
  return (
    Math.abs(innerWidth * ratio - size.width) < ratio && Math.abs(innerHeight * ratio - size.height) < ratio
  );
}

async function start() {
  await shell.invoke("window:is_maximized", { label });
  const size = await shell.invoke("window:inner_size", { label });
  if (!viewportReached(size)) {
    await new Promise((resolve) => {
      const test = () => {
        if (!viewportReached(size)) return;
        removeEventListener("resize", test);
        resolve();
      };
      addEventListener("resize", test);
    });
  }
  await frame();
  await frame();
  await shell.invoke("reveal_desktop_window");
}

start().catch((error) => console.error("blank page start-up failed", error));
