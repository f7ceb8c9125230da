/**
 * Installs the grid and utility classes of the forms, after the global sheet. The first screen does without
 * them: the application loads them with the screens that use them.
 */
export async function loadLayoutClasses(): Promise<void> {
  await import("./layout-classes.css");
}

/**
 * Installs the toolkit's global style sheet, then the layout classes: everything a page of the toolkit
 * uses. A page awaits it before mounting, so the first laid-out frame already has the theme and the fonts'
 * faces.
 */
export async function loadGlobalStyle(): Promise<void> {
  await import("./global.css");
  await loadLayoutClasses();
}
