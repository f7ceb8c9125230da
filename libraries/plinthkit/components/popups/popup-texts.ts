/** Italian texts of the confirmation popovers. */
export const popupTexts = Object.freeze({
  abort: "Annulla",
  delete: "Elimina",
});
