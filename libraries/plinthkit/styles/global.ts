/**
 * Installs the toolkit's global style sheet. The application entry awaits it before mounting, so the first
 * laid-out frame already has the theme, the fonts' faces and the grid.
 */
export async function loadGlobalStyle(): Promise<void> {
  await import("./global.css");
}
