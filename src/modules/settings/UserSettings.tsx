import type { JSX } from "solid-js";
import { Button, Page, PageSection } from "@vantrel/plinthkit";
import { useLogout } from "../../remote-services";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { defineAppWindow, everyUser } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";

// So far only the heading with the logout; the picture and password cards come with the settings area.
function UserSettingsPage(): JSX.Element {
  const logout = useLogout();
  return (
    <Page>
      <PageSection>
        <h1>Il tuo account</h1>
        <p>Gestisci l'immagine del profilo e le credenziali di accesso.</p>
        <Button variant="outlined" color="text" icon="logout" onClick={() => logout()}>
          Esci
        </Button>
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
