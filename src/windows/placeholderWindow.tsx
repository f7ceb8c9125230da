import type { JSX } from "solid-js";
import { defineWindow, Page, PageSection, type WindowBuilder } from "@vantrel/plinthkit";
import { withPermission } from "../remote-services";
import type { PermissionTree } from "../tavix-api/permissionCatalog";

/** True when any flag of a permission area is set. */
export const anyFlag = (area: Readonly<Record<string, boolean>>): boolean =>
  Object.values(area).some(Boolean);

/**
 * A window whose page so far shows only its title, behind the guard when one is given; the area that
 * owns the window replaces the page with its own.
 */
export function placeholderWindow(
  title: string,
  allowed?: (permissions: PermissionTree) => boolean,
): WindowBuilder<undefined> {
  const Content = (): JSX.Element => (
    <Page>
      <PageSection>
        <h1>{title}</h1>
      </PageSection>
    </Page>
  );
  return defineWindow(
    title,
    allowed ? withPermission(Content, (permissions) => allowed(permissions)) : Content,
  );
}
