import { createMemo, createSignal, onCleanup, Show, type Accessor, type JSX } from "solid-js";
import { Button, ProgressBar } from "@vantrel/plinthkit";
import type { OpenedStream } from "@vantrel/tavix";
import { usePermissions } from "../../remote-services";
import { api } from "../../tavix-api";
import type { DocumentView } from "../../tavix-api/types";
import { callDescriptor } from "../../tavix/callDescriptor";
import { presentRpcError } from "../../tavix/rpcErrors";
import { useServerQuery } from "../../tavix/serverQuery";
import { wireText } from "../../tavix/wire";
import { decodeDocument } from "../../tavix/runtime-document";
import { asRecord } from "../../declarative-ui/model";
import { followLiveStream, plainDocument } from "./liveStream";
import { parseCatalog, parseDownload, type PluginDownload, type PluginRelease } from "./model";

export const NO_TARGET_TEXT = "Assegnare prima un Remote agent.";
export const INSTALL_FAILED_TEXT = "Installazione non riuscita.";

/** The server's plug-in releases, read while the user may see plug-ins anywhere. */
export function usePluginCatalog(): { releases: Accessor<readonly PluginRelease[]>; refresh: () => void } {
  const permissions = usePermissions();
  const allowed = (): boolean => {
    const agents = permissions.runtime_agents;
    const plants = permissions.impianti;
    return (
      agents.PLUGINS_VIEW ||
      agents.PLUGINS_MANAGE ||
      agents.CONFIGURATION_VIEW ||
      agents.CONFIGURATION_MANAGE ||
      plants.SCRIPT_VIEW ||
      plants.SCRIPT_MANAGE ||
      plants.PLUGIN_CONFIGURATION_VIEW ||
      plants.PLUGIN_CONFIGURATION_MANAGE ||
      plants.PLUGIN_VIEW ||
      plants.PLUGIN_MANAGE
    );
  };
  const [text, refetch] = useServerQuery(
    () => (allowed() ? callDescriptor(api.runtime_agents.catalog) : null),
    true,
  );
  const releases = createMemo((): readonly PluginRelease[] => {
    const json = text();
    return json === undefined || json === null ? [] : parseCatalog(wireText(json));
  });
  return { releases, refresh: () => void refetch().catch(() => undefined) };
}

export type InstallTarget = { readonly agentId: number } | { readonly plantId: number } | null;

/** A request's items, and how to stop it. */
export interface InstallRequest {
  readonly items: AsyncIterable<PluginDownload>;
  cancel(): void;
}

/** Where installations go: whether they are possible now, what the agent downloads, and a request. */
export interface InstallChannel {
  readonly connected: Accessor<boolean>;
  readonly downloads: Accessor<readonly PluginDownload[]>;
  request(pluginId: string, install: boolean): Promise<InstallRequest>;
}

const agentOf = (target: InstallTarget): number => (target && "agentId" in target ? target.agentId : 0);
const plantOf = (target: InstallTarget): number => (target && "plantId" in target ? target.plantId : 0);

function requestOf(opened: OpenedStream<void, DocumentView>): InstallRequest {
  async function* items(): AsyncIterable<PluginDownload> {
    for await (const item of opened.stream) yield parseDownload(plainDocument(decodeDocument(item)));
  }
  return { items: items(), cancel: () => void opened.stream.cancel().catch(() => undefined) };
}

/** The install channel of an agent or a plant; a download list that fails only shows it disconnected. */
export function usePluginInstallation(target: Accessor<InstallTarget>): InstallChannel {
  const [connected, setConnected] = createSignal(false);
  const [downloads, setDownloads] = createSignal<readonly PluginDownload[]>([]);
  followLiveStream({
    enabled: () => target() !== null,
    open: () => {
      const t = target();
      return api.runtime_agents.plugin_downloads(agentOf(t), plantOf(t));
    },
    item: (value) => {
      const record = asRecord(value);
      setConnected(record.connected === true);
      setDownloads(Array.isArray(record.downloads) ? record.downloads.map(parseDownload) : []);
    },
    failure: () => setConnected(false),
    reset: () => {
      setConnected(false);
      setDownloads([]);
    },
  });
  return {
    connected,
    downloads,
    request: async (pluginId, install) => {
      const t = target();
      if (t === null) throw new Error(NO_TARGET_TEXT);
      return requestOf(await api.runtime_agents.plugin_install(agentOf(t), plantOf(t), pluginId, install));
    },
  };
}

/** One installation at a time over a channel, with its progress. */
export interface InstallTracker {
  readonly progress: Accessor<PluginDownload | null>;
  readonly pending: Accessor<boolean>;
  cancel(): void;
  run(pluginId: string, showProgress: boolean): Promise<boolean>;
}

export function useInstallTracker(channel: InstallChannel): InstallTracker {
  const [progress, setProgress] = createSignal<PluginDownload | null>(null);
  const [pending, setPending] = createSignal(false);
  let runNumber = 0;
  let current: InstallRequest | null = null;
  const cancel = (): void => {
    runNumber += 1;
    setPending(false);
    setProgress(null);
    const request = current;
    current = null;
    request?.cancel();
  };
  onCleanup(cancel);
  const run = async (pluginId: string, showProgress: boolean): Promise<boolean> => {
    cancel();
    const mine = runNumber;
    if (!channel.connected()) return false;
    setPending(true);
    let request: InstallRequest | null = null;
    try {
      // Without progress the agent is only asked whether it has the plug-in.
      request = await channel.request(pluginId, showProgress);
      if (mine !== runNumber) {
        request.cancel();
        return false;
      }
      current = request;
      for await (const item of request.items) {
        if (mine !== runNumber) return false;
        if (showProgress) setProgress(item);
        if (item.phase === "installed") return true;
        if (item.phase === "failed") throw new Error(item.detail || INSTALL_FAILED_TEXT);
      }
      return false;
    } catch (error) {
      if (mine === runNumber) presentRpcError(error);
      return false;
    } finally {
      if (mine === runNumber) {
        setPending(false);
        request?.cancel();
        current = null;
      }
    }
  };
  return { progress, pending, cancel, run };
}

export function DownloadProgress(props: {
  readonly name: string;
  readonly progress: PluginDownload;
  readonly cancel?: () => void;
}): JSX.Element {
  return (
    <div class="d-flex align-items-center gap-2">
      <div class="flex-grow-1">
        <ProgressBar
          value={props.progress.received}
          maximum={props.progress.bytes}
          label={props.progress.phase === "verifying" ? `Verifica ${props.name}` : props.name}
        />
      </div>
      <Show when={props.cancel}>
        {(cancel) => (
          <Button variant="outlined" icon="close" onClick={() => cancel()()}>
            Interrompi
          </Button>
        )}
      </Show>
    </div>
  );
}
