import { usePermissions } from "../../remote-services";
import {
  declaredOperations,
  type ConsoleAccess,
  type ViewDescriptor,
} from "../../declarative-ui/consoleAccess";
import { canInvokeOperation, writeJson } from "../../declarative-ui/model";
import { api } from "../../tavix-api";
import { decodeDocument } from "../../tavix/runtime-document";

/** The plug-in binding a console request names. */
export interface ConsoleBinding {
  readonly alias: string;
  readonly pluginId: string;
  readonly version: string;
  readonly enabled: boolean;
  readonly resources: readonly unknown[];
}

/**
 * The consoles of a plant's plug-in binding, over `console_request`: an operation may run when its
 * access is allowed by the user's plant permissions.
 */
export function usePlantConsoles(
  plantId: number,
  descriptors: readonly ViewDescriptor[],
  binding: ConsoleBinding,
  revision = 0n,
): ConsoleAccess {
  const permissions = usePermissions();
  return {
    descriptors,
    canInvoke: (descriptor, operationId) => {
      const declared = declaredOperations(descriptor).find((operation) => operation.id === operationId);
      return declared !== undefined && canInvokeOperation(permissions.impianti, declared.access);
    },
    invoke: async (session, descriptor, path, configuration, operation, input) => {
      const request = writeJson({
        session,
        console: descriptor.id,
        path,
        operation,
        input,
        binding: {
          alias: binding.alias,
          pluginId: binding.pluginId,
          version: binding.version,
          enabled: binding.enabled,
          resources: binding.resources,
          configuration,
        },
      });
      return decodeDocument(await api.runtime_agents.console_request(plantId, revision, request ?? "{}"));
    },
  };
}
