import { createEffect, createSignal, on, onMount, Show, type JSX } from "solid-js";
import {
  Button,
  createFormDataHandler,
  Form,
  InputText,
  safeAreaStyle,
  useViewport,
  type InputElement,
} from "@vantrel/plinthkit";
import type { LoginResult } from "./remote-services";
import { SMALL_LOGO } from "./assets/logo";
import styles from "./LoginPage.module.css";

export interface LoginPageProps {
  loginCallback: (username: string, password: string) => Promise<LoginResult>;
  updateRequired: boolean;
  /** While true the page is hidden; absent: nobody is logged in. */
  loggedIn?: boolean;
}

type FailedResult = Exclude<LoginResult, "success"> | "unknown";

export const LOGIN_MESSAGES: Readonly<Record<FailedResult, string>> = Object.freeze({
  "wrong-login": "Username o password non corretti.",
  unavailable: "Impossibile completare l'accesso al server. Riprova.",
  "update-required":
    "Questa versione dell'applicazione non è compatibile con il server. Aggiorna l'applicazione per accedere.",
  unknown: "Si è verificato un errore imprevisto durante l'accesso. Riprova.",
});

interface Credentials {
  username: string;
  password: string;
}

/** The first screen: user name, password and the login button, with a message for every failure. */
export function LoginPage(props: LoginPageProps): JSX.Element {
  const form = createFormDataHandler<Credentials>(() => ({ username: "", password: "" }));
  const [pending, setPending] = createSignal(false);
  const [result, setResult] = createSignal<FailedResult | null>(null);
  const viewport = useViewport();
  const mobile = (): boolean => viewport?.mode() === "mobile";
  let username: InputElement | undefined;
  let password: InputElement | undefined;

  const message = (): string | null => {
    if (props.updateRequired) return LOGIN_MESSAGES["update-required"];
    const last = result();
    return last === null ? null : LOGIN_MESSAGES[last];
  };
  const wrongLogin = (): boolean => result() === "wrong-login";

  const submit = async (): Promise<void> => {
    if (pending() || !form.validate()) return;
    const values = form.getValue();
    if (!values) return;
    setPending(true);
    setResult(null);
    try {
      const answer = await props.loginCallback(values.username, values.password);
      setResult(answer === "success" ? null : answer);
    } catch (error) {
      setResult("unknown");
      throw error;
    } finally {
      setPending(false);
    }
  };
  // The page's own handlers have no caller to hand a failure to; the console gets it.
  const submitFromUi = (): void => {
    submit().catch((error: unknown) => console.error("Login failed", error));
  };

  // Typing must not need a click first, also when the page comes back after a logout.
  onMount(() => {
    if (!props.loggedIn) username?.focus();
  });
  // On a shared workstation the next person must not log back in as the last one by pressing "Accedi".
  createEffect(
    on(
      () => props.loggedIn === true,
      (loggedIn, before) => {
        if (!before || loggedIn) return;
        form.setFieldValue("password", "");
        username?.focus();
      },
      { defer: true },
    ),
  );

  const registerLogo = (image: HTMLImageElement): void => viewport?.registerStartupImage(image);

  return (
    <div
      class={styles.page}
      classList={{ [styles.mobile ?? "mobile"]: mobile() }}
      style={mobile() && viewport ? safeAreaStyle(viewport.viewport()) : undefined}
    >
      <div class={styles.container}>
        <section class={styles.card} aria-label="Accesso">
          <div class={styles.brand}>
            <img
              ref={registerLogo}
              class={styles.logo}
              src={SMALL_LOGO.card.src}
              srcset={SMALL_LOGO.card.srcset}
              alt=""
              width={64}
              height={64}
            />
            <span>Vantrel</span>
          </div>
          <h1 class={styles.title}>Accedi al portale</h1>
          <form onSubmit={(event) => event.preventDefault()}>
            <Form formDataHandler={form}>
              <InputText
                field="username"
                label="Username"
                required
                invalid={wrongLogin()}
                inputRef={(element) => (username = element)}
                onEnter={(event) => {
                  event.preventDefault();
                  password?.focus();
                  password?.select();
                }}
              />
              <InputText
                field="password"
                type="password"
                label="Password"
                invalid={wrongLogin()}
                inputRef={(element) => (password = element)}
                onEnter={(event) => {
                  event.preventDefault();
                  submitFromUi();
                }}
              />
            </Form>
          </form>
          <Show when={message()}>
            {(text) => (
              <p class={styles.message} role="alert">
                {text()}
              </p>
            )}
          </Show>
          <div class={styles.actions}>
            <Button
              icon="login"
              size="large"
              class={styles.button}
              loading={pending()}
              onClick={submitFromUi}
            >
              Accedi
            </Button>
          </div>
        </section>
      </div>
    </div>
  );
}
