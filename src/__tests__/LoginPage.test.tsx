// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { ViewportProvider } from "@vantrel/plinthkit";
import type { LoginResult } from "../remote-services";
import { LOGIN_MESSAGES, LoginPage } from "../LoginPage";
import { SMALL_LOGO } from "../assets/logo";
import { stubLayoutApis } from "./dom-stubs";

beforeAll(stubLayoutApis);

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

interface Deferred {
  resolve(result: LoginResult): void;
  reject(error: unknown): void;
}

function mount(updateRequired = false, loggedIn = false) {
  const answers: Deferred[] = [];
  const callback = vi.fn(
    (_username: string, _password: string) =>
      new Promise<LoginResult>((resolve, reject) => answers.push({ resolve, reject })),
  );
  const [update, setUpdate] = createSignal(updateRequired);
  const [logged, setLoggedIn] = createSignal(loggedIn);
  const view = render(() => (
    <LoginPage loginCallback={callback} updateRequired={update()} loggedIn={logged()} />
  ));
  const username = screen.getByLabelText(/Username/) as HTMLInputElement;
  const password = screen.getByLabelText("Password") as HTMLInputElement;
  const button = screen.getByRole("button", { name: /Accedi/ });
  return { view, callback, answers, setUpdate, setLoggedIn, username, password, button };
}

function type(input: HTMLInputElement, text: string): void {
  fireEvent.focus(input);
  input.value = text;
  fireEvent.input(input);
}

const enter = (input: HTMLInputElement): boolean => fireEvent.keyDown(input, { key: "Enter" });
const message = (): string | null =>
  screen.queryAllByRole("alert").find((element) => element.tagName === "P")?.textContent ?? null;

describe("LoginPage", () => {
  it("shows the card inside the region with the logo, the name and the title", () => {
    mount();
    const region = screen.getByRole("region", { name: "Accesso" });
    // The picture made for the card, not the 2048-pixel original; twice over for high-density screens.
    expect(region.querySelector("img")?.getAttribute("src")).toMatch(/\/logo-card-64-[0-9a-f]+\.png$/);
    expect(region.querySelector("img")?.getAttribute("srcset")).toMatch(
      /^\S+\/logo-card-64-[0-9a-f]+\.png 1x, \S+\/logo-card-128-[0-9a-f]+\.png 2x$/,
    );
    expect(region.querySelector("img")?.getAttribute("alt")).toBe("");
    expect(region.textContent).toContain("Vantrel");
    expect(screen.getByRole("heading").textContent).toBe("Accedi al portale");
    expect(message()).toBeNull();
  });

  it("registers the logo as a start-up image", () => {
    const images: HTMLImageElement[] = [];
    render(() => (
      <ViewportProvider onStartupImage={(image) => images.push(image)}>
        <LoginPage loginCallback={() => Promise.resolve("success")} updateRequired={false} />
      </ViewportProvider>
    ));
    expect(images.map((image) => image.getAttribute("src"))).toEqual([SMALL_LOGO.card.src]);
  });

  it.each([
    ["shown first", false, true],
    ["mounted hidden behind a logged-in user", true, false],
  ])("gives the user name the focus when %s", (_case, loggedIn, focused) => {
    const { username } = mount(false, loggedIn);
    expect(document.activeElement === username).toBe(focused);
  });

  it("clears the password after a logout, keeps the user name, and gives it the focus", async () => {
    const { username, password, button, callback, answers, setLoggedIn } = mount();
    type(username, "admin");
    type(password, "vantrel-admin");
    fireEvent.click(button);
    answers[0]?.resolve("success");
    await waitFor(() => expect(button.getAttribute("aria-busy")).toBeNull());
    setLoggedIn(true);
    button.focus();
    setLoggedIn(false);
    expect(password.value).toBe("");
    expect(username.value).toBe("admin");
    expect(document.activeElement).toBe(username);
    // "Accedi" alone no longer logs the last user back in.
    fireEvent.click(button);
    expect(callback).toHaveBeenLastCalledWith("admin", "");
  });

  it("moves from the user name to the password on Enter and selects its text", () => {
    const { username, password, callback } = mount();
    type(password, "segreto");
    type(username, "admin");
    const select = vi.spyOn(password, "select");
    enter(username);
    expect(document.activeElement).toBe(password);
    expect(select).toHaveBeenCalled();
    expect(callback).not.toHaveBeenCalled();
  });

  it("submits from the password field with the typed texts", () => {
    const { username, password, callback } = mount();
    type(username, "admin");
    type(password, "vantrel-admin");
    enter(password);
    expect(callback).toHaveBeenCalledWith("admin", "vantrel-admin");
  });

  it("does not call the callback with an empty user name and marks the field", () => {
    const { username, password, button, callback } = mount();
    type(password, "x");
    enter(password);
    fireEvent.click(button);
    expect(callback).not.toHaveBeenCalled();
    expect(username.getAttribute("aria-invalid")).toBe("true");
  });

  it("calls the callback once for a double click and is busy while pending", async () => {
    const { username, button, callback, answers } = mount();
    type(username, "admin");
    fireEvent.click(button);
    fireEvent.click(button);
    expect(callback).toHaveBeenCalledTimes(1);
    expect(button.getAttribute("aria-busy")).toBe("true");
    answers[0]?.resolve("success");
    await waitFor(() => expect(button.getAttribute("aria-busy")).toBeNull());
    expect(message()).toBeNull();
  });

  it.each([
    ["wrong-login", LOGIN_MESSAGES["wrong-login"], "Username o password non corretti."],
    ["unavailable", LOGIN_MESSAGES.unavailable, "Impossibile completare l'accesso al server. Riprova."],
    [
      "update-required",
      LOGIN_MESSAGES["update-required"],
      "Questa versione dell'applicazione non è compatibile con il server. Aggiorna l'applicazione per accedere.",
    ],
  ] as const)("shows the text of %s and keeps what was typed", async (result, shown, text) => {
    expect(shown).toBe(text);
    const { username, password, button, answers } = mount();
    type(username, "admin");
    type(password, "sbagliata");
    fireEvent.click(button);
    answers[0]?.resolve(result);
    await waitFor(() => expect(message()).toBe(text));
    expect(username.value).toBe("admin");
    expect(password.value).toBe("sbagliata");
  });

  it("marks both fields after a wrong login and clears the message while the next attempt runs", async () => {
    const { username, password, button, answers } = mount();
    type(username, "admin");
    type(password, "sbagliata");
    fireEvent.click(button);
    answers[0]?.resolve("wrong-login");
    await waitFor(() => expect(message()).toBe(LOGIN_MESSAGES["wrong-login"]));
    expect(username.getAttribute("aria-invalid")).toBe("true");
    expect(password.getAttribute("aria-invalid")).toBe("true");
    fireEvent.click(button);
    expect(message()).toBeNull();
    expect(password.getAttribute("aria-invalid")).toBe("false");
    answers[1]?.resolve("success");
    await waitFor(() => expect(button.getAttribute("aria-busy")).toBeNull());
    expect(message()).toBeNull();
  });

  it("shows the unknown text when the callback throws, and rethrows", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { username, button, answers } = mount();
    type(username, "admin");
    fireEvent.click(button);
    const failure = new Error("boom");
    answers[0]?.reject(failure);
    await waitFor(() => expect(message()).toBe(LOGIN_MESSAGES.unknown));
    expect(logged).toHaveBeenCalledWith("Login failed", failure);
    expect(button.getAttribute("aria-busy")).toBeNull();
  });

  it("shows the update text whatever the last result while an update is required", async () => {
    const { username, button, answers, setUpdate } = mount(true);
    expect(message()).toBe(LOGIN_MESSAGES["update-required"]);
    type(username, "admin");
    fireEvent.click(button);
    answers[0]?.resolve("unavailable");
    await waitFor(() => expect(button.getAttribute("aria-busy")).toBeNull());
    expect(message()).toBe(LOGIN_MESSAGES["update-required"]);
    setUpdate(false);
    expect(message()).toBe(LOGIN_MESSAGES.unavailable);
  });

  it("does nothing on the form's own submit event", () => {
    const { view, callback, username } = mount();
    type(username, "admin");
    const form = view.container.querySelector("form") as HTMLFormElement;
    const event = new Event("submit", { cancelable: true });
    form.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(callback).not.toHaveBeenCalled();
  });
});
