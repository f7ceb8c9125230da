const DANGER_TOAST = '[data-plinthkit-toasts] [role="alert"][aria-live="assertive"]';

/** The texts of the danger toasts on the page, oldest first. */
export const dangerToasts = (): string[] =>
  Array.from(
    document.querySelectorAll(`${DANGER_TOAST} > span:not([aria-hidden])`),
    (text) => text.textContent ?? "",
  );

/** Whether every danger toast offers its close button. */
export const dangerToastsClosable = (): boolean =>
  Array.from(document.querySelectorAll(DANGER_TOAST)).every(
    (toast) => toast.querySelector("button") !== null,
  );
