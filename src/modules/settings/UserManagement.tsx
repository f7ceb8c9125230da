import { createMemo, createSignal, Show, untrack, type JSX } from "solid-js";
import {
  Button,
  DeleteConfirm,
  IconButton,
  InputCheckbox,
  InputText,
  notify,
  Page,
  PageSection,
  type ColumnDisplayProps,
  type TableColumns,
} from "@vantrel/plinthkit";
import { usePermissions, useSessionInfo } from "../../remote-services";
import { api } from "../../tavix-api";
import type { PermissionTree as PermissionFlags } from "../../tavix-api/permissionCatalog";
import type { SettingsUserRowView, UserPermissionFormView } from "../../tavix-api/types";
import { callDescriptor, tableStreamDescriptor } from "../../tavix/callDescriptor";
import { useConnectedCall } from "../../tavix/directCall";
import { prefetchServerQuery } from "../../tavix/prefetchServerQuery";
import { useServerQuery } from "../../tavix/serverQuery";
import { toOption, wireText } from "../../tavix/wire";
import { prefetchTableStream } from "../../tables/prefetchTableStream";
import { createRowAtOpen } from "../../tables/rowActions";
import { tableExportCallbacks } from "../../tables/tableExportCallbacks";
import { useTableStream } from "../../tables/useTableStream";
import { VantrelVirtualTable } from "../../tables/VantrelVirtualTable";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import { createEditorPopupState, SettingsEditorPopup } from "./SettingsEditorPopup";
import { awaitOrNotify, useBroadcastDelete } from "./notifyFailures";
import {
  buildPermissionTree,
  expandedForBitmap,
  permissionBitCount,
  permissionSelection,
  togglePermissionBits,
  type PermissionTreeNode,
} from "./permissionTree";
import { PasswordInput } from "./PasswordInput";
import { usePageCells } from "./registryParts";
import { PermissionTreeView } from "./PermissionTreeView";
import styles from "./Settings.module.css";

const TITLE = "Gestione utenti";
const DOMAIN = "gestione-utenti";
export const PASSWORDS_DIFFER_TEXT = "Le password non coincidono.";
export const PASSWORD_UPDATED_TEXT = "Password aggiornata.";

/** Whether the account menu offers user management, and the window's guard. */
export const canOpenUserManagement = (p: PermissionFlags): boolean =>
  p.gestione_utenti.VIEW || p.gestione_utenti.MANAGE;

/** The user the popup edits. */
export interface EditedUser {
  readonly id: number | null;
  readonly username: string;
  readonly nominativo: string;
  readonly allow_statistiche_globali: boolean;
  readonly permission_bitmap: string;
}

interface PasswordTarget {
  readonly id: number;
  readonly name: string;
}

const blankUser = (bitCount: number): EditedUser => ({
  id: null,
  username: "",
  nominativo: "",
  allow_statistiche_globali: false,
  permission_bitmap: "0".repeat(bitCount),
});

const editedUser = (wire: UserPermissionFormView): EditedUser => ({
  id: wire.id.variant === "Some" ? (wire.id.value ?? null) : null,
  username: wireText(wire.username),
  nominativo: wireText(wire.nominativo),
  allow_statistiche_globali: wire.allow_statistiche_globali,
  permission_bitmap: wireText(wire.permission_bitmap),
});

/** The name a row is called by in confirmations and titles: its full name, else its username. */
const rowName = (row: SettingsUserRowView): string =>
  row.display_name.asString().trim() || row.username.asString();

const warn = (text: string): void => void notify({ text, type: "warning", showCloseButton: true });

function UserManagementPage(): JSX.Element {
  const permissions = usePermissions();
  const session = useSessionInfo();
  const manage = (): boolean => permissions.gestione_utenti.MANAGE;

  const [permissionList] = useServerQuery(() => callDescriptor(api.gestione_utenti.get_permissions));
  const tree = createMemo(() => {
    const list = permissionList();
    return buildPermissionTree(list ? Array.from({ length: list.length }, (_, i) => list.get(i)) : []);
  });
  // The tree view hands over a node's own bit list: the node is found by that list.
  const nodeOfBits = createMemo(() => {
    const map = new Map<readonly number[], PermissionTreeNode>();
    const visit = (node: PermissionTreeNode): void => {
      map.set(node.permissionBits, node);
      node.children.forEach(visit);
    };
    tree().roots.forEach(visit);
    return map;
  });
  // A session's info carries the names of its bits; a session opened without them counts the tree's.
  const sessionBitCount = (): number | null => {
    const names = session()?.wire as { readonly permission_bits?: { readonly length: number } } | undefined;
    return names?.permission_bits?.length ?? null;
  };
  const bitCount = (): number => permissionBitCount(sessionBitCount(), tree().bits);

  const popup = createEditorPopupState<EditedUser>();
  const [password, setPassword] = createSignal("");
  const [repeated, setRepeated] = createSignal("");
  const [saving, setSaving] = createSignal(false);
  const [expanded, setExpandedSet] = createSignal<ReadonlySet<number>>(new Set());
  const setExpanded = (id: number, open: boolean): void =>
    void setExpandedSet((previous) => {
      const next = new Set(previous);
      if (open) next.add(id);
      else next.delete(id);
      return next;
    });

  const passwordPopup = createEditorPopupState<PasswordTarget>();
  const [newPassword, setNewPassword] = createSignal("");
  const [newRepeated, setNewRepeated] = createSignal("");
  const [savingPassword, setSavingPassword] = createSignal(false);

  const edit = <K extends keyof EditedUser>(key: K, value: EditedUser[K]): void =>
    void popup.setValue((previous) => (previous ? { ...previous, [key]: value } : null));

  const getUser = useConnectedCall(api.gestione_utenti.get_user);
  const openUser = async (id: number): Promise<void> => {
    const call = getUser();
    if (!call) return;
    const loaded = await awaitOrNotify(call(id));
    if (!loaded.success) return;
    const user = editedUser(loaded.value);
    setExpandedSet(expandedForBitmap(untrack(tree).roots, user.permission_bitmap));
    popup.setValue(user);
  };
  const newUser = (): void => {
    setPassword("");
    setRepeated("");
    setExpandedSet(new Set<number>());
    popup.setValue(blankUser(untrack(bitCount)));
  };

  const toggle = (bits: readonly number[], checked: boolean): void => {
    const user = popup.value();
    if (!user || bits.length === 0) return;
    edit("permission_bitmap", togglePermissionBits(user.permission_bitmap, bits, checked, bitCount()));
    const node = nodeOfBits().get(bits);
    if (node && node.children.length > 0) setExpanded(node.id, checked);
  };

  const insertUser = useConnectedCall(api.gestione_utenti.insert_user);
  const updateUser = useConnectedCall(api.gestione_utenti.update_user);
  const save = async (): Promise<void> => {
    const user = popup.value();
    if (!manage() || !user || user.username.trim() === "" || user.nominativo.trim() === "") return;
    const isNew = user.id === null;
    if (isNew && password() !== repeated()) return warn(PASSWORDS_DIFFER_TEXT);
    const call = isNew ? insertUser() : updateUser();
    if (!call) return;
    setSaving(true);
    try {
      const saved = await awaitOrNotify(
        call({
          id: toOption(user.id),
          allow_statistiche_globali: user.allow_statistiche_globali,
          username: user.username,
          nominativo: user.nominativo,
          permission_bitmap: user.permission_bitmap,
          password: isNew ? toOption(password()) : toOption<string>(null),
        }),
      );
      if (saved.success) popup.setValue(null);
    } finally {
      setSaving(false);
    }
  };

  const updatePassword = useConnectedCall(api.gestione_utenti.update_password);
  const openPassword = (row: SettingsUserRowView): void => {
    setNewPassword("");
    setNewRepeated("");
    passwordPopup.setValue({ id: row.row_id, name: rowName(row) });
  };
  const savePassword = async (): Promise<void> => {
    const target = passwordPopup.value();
    const call = updatePassword();
    if (!manage() || !target || !call) return;
    if (newPassword() !== newRepeated()) return warn(PASSWORDS_DIFFER_TEXT);
    setSavingPassword(true);
    try {
      const saved = await awaitOrNotify(call(target.id, newPassword()));
      if (!saved.success) return;
      passwordPopup.setValue(null);
      setNewPassword("");
      setNewRepeated("");
      notify({ text: PASSWORD_UPDATED_TEXT, type: "success", showCloseButton: true });
    } finally {
      setSavingPassword(false);
    }
  };

  const deleteUser = useBroadcastDelete({
    domain: DOMAIN,
    remove: (id) => api.gestione_utenti.delete_user(id),
    state: popup,
  });
  const remove = async (id: number): Promise<void> => {
    const deleted = await deleteUser(id);
    if (deleted && passwordPopup.value()?.id === id) passwordPopup.setValue(null);
  };

  const [source] = useTableStream(
    () => tableStreamDescriptor(api.gestione_utenti.get_users_table),
    () => 0,
    "users",
  );
  const exportCallbacks = tableExportCallbacks(
    "utenti",
    () => 0,
    (options, format) => api.gestione_utenti.get_users_table_export(options, format),
  );

  const inPage = usePageCells();

  const columns: TableColumns<SettingsUserRowView> = {
    username: { title: "Username", text: (row) => row.username.asString(), resizable: true },
    name: { title: "Nominativo", text: (row) => row.display_name.asString(), resizable: true },
    global: {
      title: "Statistiche globali",
      text: (row) => (row.allow_global_statistics ? "Sì" : "No"),
    },
    actions: {
      title: "",
      noPadding: true,
      exportData: false,
      createCell: (cell) => {
        const removed = createRowAtOpen(() => cell.row());
        return inPage(() => (
          <div class={styles.rowActions}>
            <Show when={manage()}>
              <IconButton
                variant="link"
                color="warning"
                icon="password"
                aria-label="Cambia password"
                title="Cambia password"
                onClick={() => openPassword(cell.row())}
              />
              <DeleteConfirm
                title="Elimina utente"
                content={`Eliminare “${rowName(removed.row())}”?`}
                confirm={() => remove(removed.row().row_id)}
                trigger={(ref) => (
                  <IconButton
                    ref={ref}
                    variant="link"
                    color="danger"
                    icon="delete"
                    aria-label="Elimina utente"
                    onClick={removed.open}
                  />
                )}
              />
            </Show>
            <IconButton
              variant="link"
              color={manage() ? "primary" : "text"}
              icon={manage() ? "edit" : "settings"}
              aria-label={manage() ? "Modifica utente" : "Visualizza utente"}
              onClick={() => void openUser(cell.row().row_id)}
            />
          </div>
        ));
      },
    },
  };
  const display = (): ColumnDisplayProps[] => [
    { key: "username", width: "14rem" },
    { key: "name", width: 1, minWidth: "16rem" },
    { key: "global", width: "10rem" },
    { key: "actions", width: manage() ? "10.5rem" : "3.5rem" },
  ];

  const shown = (): EditedUser => popup.value() ?? blankUser(0);
  const isNew = (): boolean => shown().id === null;
  const title = (): string => (isNew() ? "Nuovo utente" : manage() ? "Modifica utente" : "Dettaglio utente");
  const passwordTitle = (): string => {
    const target = passwordPopup.value();
    return target ? `Cambia password (${target.name})` : "Cambia password";
  };

  return (
    <Page>
      <PageSection>
        <div class={styles.toolbar}>
          <h1 class={styles.sectionTitle}>{TITLE}</h1>
          <span class={styles.toolbarSpacer} />
          <Button icon="person_add" disabled={!manage()} onClick={newUser}>
            Nuovo utente
          </Button>
        </div>
        <SettingsEditorPopup
          state={popup}
          title={title()}
          size="large"
          onSave={manage() ? save : undefined}
          saveLoading={saving()}
        >
          <div class={styles.formGrid}>
            <InputText
              label="Username"
              required
              value={shown().username}
              readonly={!manage()}
              onValueChange={(value) => edit("username", value)}
            />
            <InputText
              label="Nominativo"
              required
              value={shown().nominativo}
              readonly={!manage()}
              onValueChange={(value) => edit("nominativo", value)}
            />
            <InputCheckbox
              label="Statistiche globali"
              checked={shown().allow_statistiche_globali}
              readOnly={!manage()}
              onValueChange={(value) => edit("allow_statistiche_globali", value === true)}
            />
            <Show when={isNew()}>
              <PasswordInput
                label="Password"
                value={password()}
                readonly={!manage()}
                onValueChange={setPassword}
              />
              <PasswordInput
                label="Ripeti password"
                value={repeated()}
                readonly={!manage()}
                onValueChange={setRepeated}
              />
            </Show>
          </div>
          <h3 class={styles.permissionHeading}>Permessi</h3>
          <PermissionTreeView
            roots={tree().roots}
            readonly={!manage()}
            expanded={expanded()}
            setExpanded={setExpanded}
            selection={(bits) => permissionSelection(shown().permission_bitmap, bits)}
            onToggle={toggle}
          />
        </SettingsEditorPopup>
        <SettingsEditorPopup
          state={passwordPopup}
          title={passwordTitle()}
          size="small"
          onSave={manage() ? savePassword : undefined}
          saveLoading={savingPassword()}
          saveLabel="Aggiorna password"
          saveIcon="password"
        >
          <div class={styles.formGrid}>
            <PasswordInput label="Nuova password" value={newPassword()} onValueChange={setNewPassword} />
            <PasswordInput label="Ripeti password" value={newRepeated()} onValueChange={setNewRepeated} />
          </div>
        </SettingsEditorPopup>
      </PageSection>
      <VantrelVirtualTable
        source={source}
        columns={columns}
        columnsDisplayProps={display()}
        sticky
        exportCallbacks={exportCallbacks}
      />
    </Page>
  );
}

/** The server's users and their permissions. */
export const UserManagement = defineAppWindow({
  title: TITLE,
  guard: canOpenUserManagement,
  args: noArguments,
  page: UserManagementPage,
  prefetch: () => {
    prefetchTableStream(
      () => tableStreamDescriptor(api.gestione_utenti.get_users_table),
      undefined,
      0,
      "users",
    );
    prefetchServerQuery(callDescriptor(api.gestione_utenti.get_permissions));
  },
});
