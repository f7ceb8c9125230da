/** Italian texts of the toolkit's components (accessible names and labels). */
export const componentTexts = Object.freeze({
  accessibility: Object.freeze({
    pageActions: "Azioni pagina",
    save: "Salva",
    scrollTabsBackward: "Scorri indietro",
    scrollTabsForward: "Scorri avanti",
  }),
});
