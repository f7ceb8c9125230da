import { createEffect, createSignal, Show, useContext, type JSX } from "solid-js";
import { ActionButton, Button, Card, createAction, notify, Page, PageSection } from "@vantrel/plinthkit";
import { generatedAvatarUrl } from "../../components/generatedAvatarUrl";
import { ProfileImage } from "../../components/ProfileImage";
import { ProfileImageContext } from "../../components/ProfileImageContext";
import { profileImageDataUrl } from "../../components/profileImageDataUrl";
import { useLogout } from "../../remote-services";
import { api } from "../../tavix-api";
import type { UserProfileView } from "../../tavix-api/types";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { useScopedOperation } from "../../tavix/scopedOperation";
import { useServerQuery } from "../../tavix/serverQuery";
import { toOption, wireText } from "../../tavix/wire";
import { defineAppWindow, everyUser } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { CircularImageCropper } from "./CircularImageCropper";
import { PasswordInput } from "./PasswordInput";
import styles from "./Settings.module.css";

export const MIN_PASSWORD_LENGTH = 8;
export const PASSWORD_TOO_SHORT_TEXT = "La nuova password deve contenere almeno 8 caratteri.";
export const NEW_PASSWORDS_DIFFER_TEXT = "Le nuove password non coincidono.";
export const PASSWORD_CHANGED_TEXT = "Password aggiornata. Accedi nuovamente con la nuova password.";
export const ACCEPTED_PICTURES = "image/png,image/jpeg,image/webp";

/** The name the page calls the user by. */
export function accountDisplayName(
  profile: { readonly username: string; readonly nominativo: string } | null,
): string {
  if (!profile) return "Account";
  return profile.nominativo.trim() || profile.username || "Account";
}

/** Why a new password is refused before anything is sent, length first; null when it may be sent. */
export function passwordProblem(next: string, repeated: string): string | null {
  // The length counts UTF-16 code units, as the text's own length does.
  if (next.length < MIN_PASSWORD_LENGTH) return PASSWORD_TOO_SHORT_TEXT;
  if (next !== repeated) return NEW_PASSWORDS_DIFFER_TEXT;
  return null;
}

const pictureOf = (profile: UserProfileView | null): Uint8Array | null => {
  const picture = profile?.profile_image;
  return picture?.variant === "Some" && picture.value instanceof Uint8Array ? picture.value : null;
};

const warn = (text: string): void => void notify({ text, type: "warning", showCloseButton: true });

/** A card of the account page: an icon, a heading with its line, and the card's controls. */
function AccountCard(props: {
  readonly icon: string;
  readonly title: string;
  readonly line: string;
  readonly children: JSX.Element;
}): JSX.Element {
  return (
    <Card>
      <div class={styles.accountCard}>
        <span class={`material-symbols-outlined ${styles.accountCardIcon}`} aria-hidden="true">
          {props.icon}
        </span>
        <div class={styles.accountCardText}>
          <h3>{props.title}</h3>
          <p class={styles.muted}>{props.line}</p>
        </div>
        {props.children}
      </div>
    </Card>
  );
}

function UserSettingsPage(): JSX.Element {
  const logout = useLogout();
  // Outside the application frame (a test page of windows) there is no sidebar avatar to update.
  const setFrameAvatar = useContext(ProfileImageContext) ?? (() => undefined);
  const scoped = useScopedOperation();
  const [profile] = useServerQuery(() => callDescriptor(api.settings_user.get_profile));

  const names = () => {
    const current = profile();
    return current
      ? { username: wireText(current.username), nominativo: wireText(current.nominativo) }
      : null;
  };
  const displayName = (): string => accountDisplayName(names());
  const hasPicture = (): boolean => (pictureOf(profile())?.length ?? 0) > 0;

  const [avatar, setAvatar] = createSignal(generatedAvatarUrl("?"));
  createEffect(() => {
    const current = profile();
    if (current) setAvatar(profileImageDataUrl(pictureOf(current), displayName()));
  });
  const showAvatar = (url: string): void => {
    setAvatar(url);
    setFrameAvatar(url);
  };

  const [file, setFile] = createSignal<File | null>(null);
  let input: HTMLInputElement | undefined;
  const choose = (): void => {
    const chosen = input?.files?.[0] ?? null;
    // Cleared, so that choosing the same file again opens the cropper again.
    if (input) input.value = "";
    if (chosen) setFile(chosen);
  };

  const storePicture = (picture: Uint8Array | null, signal: AbortSignal, done: (url: string) => void) =>
    scoped(
      signal,
      (call) => call(callDescriptor(api.settings_user.set_profile_image, toOption(picture))),
      (answer) => {
        const stored = answer.variant === "Some" && answer.value instanceof Uint8Array ? answer.value : null;
        done(profileImageDataUrl(stored, displayName()));
      },
    );
  const removePicture = createAction({
    run: (signal) => storePicture(null, signal, () => showAvatar(generatedAvatarUrl(displayName()))),
  });
  const saveCrop = (png: Uint8Array, signal: AbortSignal) =>
    storePicture(png, signal, (url) => {
      showAvatar(url);
      setFile(null);
    });

  const [editing, setEditing] = createSignal(false);
  const [current, setCurrent] = createSignal("");
  const [next, setNext] = createSignal("");
  const [repeated, setRepeated] = createSignal("");
  const closeEditor = (): void => {
    setCurrent("");
    setNext("");
    setRepeated("");
    setEditing(false);
  };
  const changePassword = createAction({
    run: async (signal) => {
      const problem = passwordProblem(next(), repeated());
      if (problem) return warn(problem);
      await scoped(
        signal,
        (call) => call(callDescriptor(api.settings_user.change_password, current(), next())),
        () => {
          closeEditor();
          notify({ text: PASSWORD_CHANGED_TEXT, type: "success", showCloseButton: true });
        },
      );
    },
  });
  const cancelEditor = (): void => {
    changePassword.cancel();
    closeEditor();
  };

  return (
    <Page>
      <PageSection>
        <Show
          when={file()}
          fallback={
            <div class={styles.accountPage}>
              <div class={styles.accountHeading}>
                <div>
                  <h1>Il tuo account</h1>
                  <p class={styles.muted}>Gestisci l'immagine del profilo e le credenziali di accesso.</p>
                </div>
                <Button variant="outlined" color="text" icon="logout" onClick={() => logout()}>
                  Esci
                </Button>
              </div>
              <Card>
                <div class={styles.identity}>
                  <div class={styles.avatarFrame}>
                    <ProfileImage imageUrl={avatar()} username={displayName()} />
                  </div>
                  <div>
                    <h2>{displayName()}</h2>
                    <p class={styles.muted}>{names()?.username ?? ""}</p>
                  </div>
                </div>
              </Card>
              <AccountCard
                icon="photo_camera"
                title="Foto del profilo"
                line="Scegli e ritaglia l'immagine mostrata nel menu account."
              >
                <div class={styles.accountCardButtons}>
                  <input
                    ref={(element) => (input = element)}
                    type="file"
                    accept={ACCEPTED_PICTURES}
                    hidden
                    aria-label="Immagine del profilo"
                    onChange={choose}
                  />
                  <Button variant="outlined" color="text" onClick={() => input?.click()}>
                    Cambia immagine
                  </Button>
                  <Show when={hasPicture()}>
                    <ActionButton action={removePicture} variant="link" color="danger">
                      Rimuovi
                    </ActionButton>
                  </Show>
                </div>
              </AccountCard>
              <AccountCard
                icon="password"
                title="Password"
                line="Aggiorna la password utilizzata per accedere a Vantrel."
              >
                <Show when={!editing()}>
                  <Button variant="outlined" color="text" onClick={() => setEditing(true)}>
                    Cambia password
                  </Button>
                </Show>
                <Show when={editing()}>
                  <div class={styles.passwordEditor}>
                    <div class={styles.formGrid}>
                      <PasswordInput
                        label="Password attuale"
                        autocomplete="current-password"
                        value={current()}
                        onValueChange={setCurrent}
                      />
                      <PasswordInput label="Nuova password" value={next()} onValueChange={setNext} />
                      <PasswordInput
                        label="Ripeti nuova password"
                        value={repeated()}
                        onValueChange={setRepeated}
                      />
                    </div>
                    <div class={styles.formActions}>
                      <Button variant="outlined" color="text" onClick={cancelEditor}>
                        Annulla
                      </Button>
                      <ActionButton action={changePassword} icon="password">
                        Conferma nuova password
                      </ActionButton>
                    </div>
                  </div>
                </Show>
              </AccountCard>
            </div>
          }
        >
          <div class={styles.accountPage}>
            <Button
              class={styles.backLink}
              variant="link"
              color="text"
              icon="arrow_back"
              onClick={() => setFile(null)}
            >
              Torna all'account
            </Button>
            <h1>Ritaglia immagine profilo</h1>
            <p class={styles.muted}>
              L'area circolare mostra esattamente come apparirà la foto nel menu account.
            </p>
            <Card>
              <CircularImageCropper file={file()} onCancel={() => setFile(null)} onConfirm={saveCrop} />
            </Card>
          </div>
        </Show>
      </PageSection>
    </Page>
  );
}

/** The logged-in user's own account page; every logged-in user may open it. */
export const UserSettings = defineAppWindow({
  title: "Impostazioni utente",
  guard: everyUser,
  args: noArguments,
  page: UserSettingsPage,
  prefetch: () => prefetchServerQuery(callDescriptor(api.settings_user.get_profile)),
});
