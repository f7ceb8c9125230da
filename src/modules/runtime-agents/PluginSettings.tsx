import { Show, type JSX } from "solid-js";
import type { MachineEntry } from "../../declarative-ui/SchemaForm/types";
import { SchemaForm } from "../../declarative-ui/SchemaForm/SchemaForm";
import { isObject } from "../../declarative-ui/model";
import { usePlantConsoles } from "./plantConsoles";
import type { PluginBinding, PluginRelease } from "./model";

/** Whose consoles a binding's settings may ask: the plant's, at its configuration's revision. */
export type Discovery =
  | { readonly agentId: number; readonly revision: bigint }
  | { readonly plantId: number; readonly revision: bigint };

/** The settings of one binding, edited with its release's schema. */
export function PluginSettings(props: {
  readonly binding: PluginBinding;
  readonly release: PluginRelease;
  readonly readonly: boolean;
  readonly scope: "agent" | "project";
  readonly discovery?: Discovery | null;
  readonly machines?: readonly MachineEntry[];
  readonly onChange: (binding: PluginBinding) => void;
}): JSX.Element {
  const plantDiscovery = (): { plantId: number; revision: bigint } | null => {
    const d = props.discovery;
    return d && "plantId" in d && props.release.consoles.length > 0 ? d : null;
  };
  return (
    <Show when={plantDiscovery()} keyed fallback={<SettingsForm {...props} />}>
      {(discovery) => (
        <PlantSettingsForm {...props} plantId={discovery.plantId} revision={discovery.revision} />
      )}
    </Show>
  );
}

type SettingsProps = Parameters<typeof PluginSettings>[0];

function PlantSettingsForm(
  props: SettingsProps & { readonly plantId: number; readonly revision: bigint },
): JSX.Element {
  const access = usePlantConsoles(
    props.plantId,
    props.release.consoles,
    {
      get alias() {
        return props.binding.alias;
      },
      get pluginId() {
        return props.binding.pluginId;
      },
      get version() {
        return props.binding.version;
      },
      get enabled() {
        return props.binding.enabled;
      },
      get resources() {
        return props.binding.resources;
      },
    },
    props.revision,
  );
  return <SettingsForm {...props} access={access} />;
}

function SettingsForm(
  props: SettingsProps & { readonly access?: ReturnType<typeof usePlantConsoles> },
): JSX.Element {
  return (
    <SchemaForm
      schema={props.release.settingsSchema}
      ui={props.release.uiSchema}
      value={props.binding.configuration}
      configuration={props.binding.configuration}
      path={[]}
      readonly={props.readonly}
      consoleAccess={props.access}
      machines={props.machines}
      resources={props.binding.resources}
      onChange={(value) => props.onChange({ ...props.binding, configuration: isObject(value) ? value : {} })}
      onResources={(resources) => props.onChange({ ...props.binding, resources })}
    />
  );
}
