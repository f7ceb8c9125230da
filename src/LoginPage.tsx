import { createSignal, Show, type JSX } from "solid-js";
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
import { LOGO_URL } from "./assets/logo";
import styles from "./LoginPage.module.css";

export interface LoginPageProps {
  loginCallback: (username: string, password: string) => Promise<LoginResult>;
  updateRequired: boolean;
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
            <img ref={registerLogo} class={styles.logo} src={LOGO_URL} alt="" width={64} height={64} />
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
