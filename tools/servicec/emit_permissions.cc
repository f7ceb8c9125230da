/*
 * Merges the permission groups into one tree and prints that tree twice, as an interface and as a
 * function returning its value. Both printers walk flags first and then groups in the same order,
 * so the value matches the type; a change to one needs the same change in the other.
 */
#include "emit_common.h"
#include "naming.h"

namespace servicec::detail {
namespace {

struct PermissionNode {
  std::vector<std::string> flags;
  std::vector<std::string> group_names;  // parallel to groups
  std::vector<PermissionNode> groups;

  // Finds or adds a group by name, so paths a/b and a/c share one a. The reference lasts only
  // until the next group is added to this node, because groups may then reallocate.
  PermissionNode& child(const std::string& name) {
    for (std::size_t i = 0; i < group_names.size(); ++i) {
      if (group_names[i] == name) return groups[i];
    }
    group_names.push_back(name);
    groups.emplace_back();
    return groups.back();
  }
};

void permission_type(CodeWriter& w, const PermissionNode& node) {
  for (const auto& f : node.flags) w.set("flag", property_key(f)).line("{{flag}}: boolean;");
  for (std::size_t i = 0; i < node.groups.size(); ++i) {
    w.set("group", property_key(node.group_names[i])).open("{{group}}: {");
    // The recursion overwrites "group" on the shared writer, which is harmless because the closing
    // line has no placeholder.
    permission_type(w, node.groups[i]);
    w.close("};");
  }
}

void permission_value(CodeWriter& w, const PermissionNode& node) {
  for (const auto& f : node.flags) w.set("flag", property_key(f)).line("{{flag}}: false,");
  for (std::size_t i = 0; i < node.groups.size(); ++i) {
    w.set("group", property_key(node.group_names[i])).open("{{group}}: {");
    permission_value(w, node.groups[i]);
    w.close("},");
  }
}

}  // namespace

void emit_permissions(const Service& s, OutputSet& out) {
  PermissionNode root;
  for (const auto& g : s.permissions) {
    PermissionNode* node = &root;
    for (const auto& part : g.path) node = &node->child(part);
    // Groups with the same path append to one node; an empty path puts its flags at the root.
    node->flags.insert(node->flags.end(), g.flags.begin(), g.flags.end());
  }
  CodeWriter w;
  file_header(w, s.permissions.empty() ? s.source_folder + "/*.svc" : s.permissions.front().file);
  w.blank();
  w.line(
      "/** The permission flags the client knows, by area and group; a leaf is true when the session grants "
      "it. */");
  w.open("export interface PermissionTree {");
  permission_type(w, root);
  w.close("}");
  w.blank();
  w.line("/** A fresh permission tree with every flag false. */");
  w.open("export function createPermissionCatalog(): PermissionTree {");
  w.open("return {");
  permission_value(w, root);
  w.close("};");
  w.close("}");
  out["src/tavix-api/permissionCatalog.ts"] = w.text();
}

}  // namespace servicec::detail
