#include "service/lookups_registry.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "app/demo_catalog.h"
#include "service/lookups_rows.h"

namespace peer::service {

namespace {

using lookup_rows::blank;
using lookup_rows::erase;
using lookup_rows::find;
using lookup_rows::lookup;
using lookup_rows::matches;
using lookup_rows::next_id;
using lookup_rows::publish_registry_change;
using lookup_rows::refused;

const std::map<std::string, std::string> kSimpleRegistries = {
    {"Locations", "general::get_ubicazioni"},
    {"ArticleCategories", "articoli_select::get_categorie_articolo"},
    {"ArticleLines", "articoli_select::get_linee"},
};

const std::map<std::string, std::string> kTreeRegistries = {
    {"CustomerGroups", "clienti_form::get_gruppi"},
    {"CustomerClassifications", "clienti_form::get_classificazioni"},
    {"ArticleClassifications", "articoli_select::get_classificazioni"},
};

constexpr const char* kLabelPathSeparator = " / ";

// The lookup rows behind a registry kind, created empty when the data set has none.
// Calls take the kind first, table streams after their options.
json* registry_rows(CallContext& c, const std::map<std::string, std::string>& kinds) {
  const json& kind = c.arguments.at(c.endpoint.kind == EndpointKind::table ? 1 : 0);
  const auto it = kinds.find(kind.value("variant", std::string()));
  return it == kinds.end() ? nullptr : &lookup(c, it->second);
}

Outcome unknown_kind(const CallContext& c) {
  const json& kind = c.arguments.at(c.endpoint.kind == EndpointKind::table ? 1 : 0);
  return refused("Registro sconosciuto: " + kind.value("variant", std::string("?")));
}

Outcome entry_not_found(std::uint32_t id) { return refused("Voce " + std::to_string(id) + " non trovata"); }

// --- simple registries: rows {"0": id, "1": label} ---

Outcome simple_table(CallContext& c) {
  const json* rows = registry_rows(c, kSimpleRegistries);
  if (rows == nullptr) return unknown_kind(c);
  const std::string search = c.arguments.at(2).get<std::string>();
  json out = json::array();
  for (const json& row : *rows) {
    if (matches(row.at("1").get<std::string>(), search))
      out.push_back({{"row_id", row.at("0")}, {"value", row.at("1")}});
  }
  return Outcome::table(c.endpoint, out, c.maximum_message_bytes);
}

Outcome simple_entry(CallContext& c) {
  json* rows = registry_rows(c, kSimpleRegistries);
  if (rows == nullptr) return unknown_kind(c);
  const std::uint32_t id = c.arguments.at(1).get<std::uint32_t>();
  const json* row = find(*rows, id);
  if (row == nullptr) return entry_not_found(id);
  return Outcome::value(c.endpoint, {{"id", id}, {"value", row->at("1")}});
}

Outcome simple_save(CallContext& c) {
  json* rows = registry_rows(c, kSimpleRegistries);
  if (rows == nullptr) return unknown_kind(c);
  const auto id = lookup_rows::some_id(c.arguments.at(1));
  const std::string value = c.arguments.at(2).get<std::string>();
  if (blank(value)) return refused("Il valore non può essere vuoto");
  json* row = lookup_rows::saved_row(*rows, id);
  if (row == nullptr) return entry_not_found(*id);
  (*row)["1"] = value;
  publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

Outcome simple_delete(CallContext& c) {
  json* rows = registry_rows(c, kSimpleRegistries);
  if (rows == nullptr) return unknown_kind(c);
  const std::uint32_t id = c.arguments.at(1).get<std::uint32_t>();
  if (!erase(*rows, id)) return entry_not_found(id);
  publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

// --- tree registries: rows {"0": id, "1": parent id, "2": label, "3": label path, "4": ancestor id path} ---

// Recomputes the label path and the ancestor path of every row from the parents.
void recompute_paths(json& rows) {
  std::map<std::uint32_t, json*> by_id;
  for (json& row : rows) by_id[row.at("0").get<std::uint32_t>()] = &row;
  for (json& row : rows) {
    std::vector<const json*> chain;  // the node and its ancestors, nearest first
    for (const json* at = &row; at != nullptr && chain.size() <= rows.size();) {
      chain.push_back(at);
      const auto parent = by_id.find(at->at("1").get<std::uint32_t>());
      at = parent == by_id.end() ? nullptr : parent->second;
    }
    std::string labels;
    std::string ids;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!labels.empty()) labels += kLabelPathSeparator;
      labels += (*it)->at("2").get<std::string>();
      if (*it != &row) ids += ">" + std::to_string((*it)->at("0").get<std::uint32_t>());
    }
    row["3"] = labels;
    row["4"] = ids;
  }
}

json tree_node(const json& row) {
  return {
      {"id", row.at("0")}, {"parent_id", row.at("1")}, {"value", row.at("2")}, {"full_path", row.at("3")}};
}

Outcome tree_table(CallContext& c) {
  const json* rows = registry_rows(c, kTreeRegistries);
  if (rows == nullptr) return unknown_kind(c);
  const std::string search = c.arguments.at(2).get<std::string>();
  json out = json::array();
  for (const json& row : *rows) {
    if (matches(row.at("2").get<std::string>(), search))
      out.push_back({{"row_id", row.at("0")}, {"value", row.at("2")}, {"full_path", row.at("3")}});
  }
  return Outcome::table(c.endpoint, out, c.maximum_message_bytes);
}

Outcome tree_get(CallContext& c) {
  json* rows = registry_rows(c, kTreeRegistries);
  if (rows == nullptr) return unknown_kind(c);
  const std::uint32_t id = c.arguments.at(1).get<std::uint32_t>();
  const json* row = find(*rows, id);
  if (row == nullptr) return entry_not_found(id);
  return Outcome::value(c.endpoint, tree_node(*row));
}

Outcome tree_insert(CallContext& c) {
  json* rows = registry_rows(c, kTreeRegistries);
  if (rows == nullptr) return unknown_kind(c);
  const std::uint32_t parent = c.arguments.at(1).get<std::uint32_t>();
  const std::string name = c.arguments.at(2).get<std::string>();
  if (blank(name)) return refused("Il nome non può essere vuoto");
  if (parent != 0 && find(*rows, parent) == nullptr) return entry_not_found(parent);
  rows->push_back({{"0", next_id(*rows)}, {"1", parent}, {"2", name}, {"3", ""}, {"4", ""}});
  recompute_paths(*rows);
  publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

Outcome tree_update(CallContext& c) {
  json* rows = registry_rows(c, kTreeRegistries);
  if (rows == nullptr) return unknown_kind(c);
  const std::uint32_t id = c.arguments.at(1).get<std::uint32_t>();
  const std::string name = c.arguments.at(2).get<std::string>();
  if (blank(name)) return refused("Il nome non può essere vuoto");
  json* row = find(*rows, id);
  if (row == nullptr) return entry_not_found(id);
  (*row)["2"] = name;
  recompute_paths(*rows);
  publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

Outcome tree_delete(CallContext& c) {
  json* rows = registry_rows(c, kTreeRegistries);
  if (rows == nullptr) return unknown_kind(c);
  const std::uint32_t id = c.arguments.at(1).get<std::uint32_t>();
  if (find(*rows, id) == nullptr) return entry_not_found(id);
  for (const json& row : *rows) {
    if (row.at("1").get<std::uint32_t>() == id) return refused("Il nodo ha dei sottonodi: eliminarli prima");
  }
  // Articles keep their classification: one in use stays.
  if (c.arguments.at(0).value("variant", std::string()) == "ArticleClassifications") {
    const auto catalog = app::demo_catalog_of(c.app.data->document());
    const auto used = std::count_if(catalog->articles().begin(), catalog->articles().end(),
                                    [id](const app::DemoArticle& a) { return a.classification_id == id; });
    if (used > 0) return refused("La classificazione è usata da " + std::to_string(used) + " articoli");
  }
  erase(*rows, id);
  publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

}  // namespace

void add_registry_handlers(Handlers& handlers) {
  handlers.add("settings_anagrafiche::get_simple_registry_table", simple_table);
  handlers.add("settings_anagrafiche::get_simple_registry_entry", simple_entry);
  handlers.add("settings_anagrafiche::save_simple_registry", simple_save);
  handlers.add("settings_anagrafiche::delete_simple_registry", simple_delete);
  handlers.add("settings_anagrafiche::get_tree_registry_table", tree_table);
  handlers.add("settings_anagrafiche::get_tree_registry_node", tree_get);
  handlers.add("settings_anagrafiche::insert_tree_registry", tree_insert);
  handlers.add("settings_anagrafiche::update_tree_registry", tree_update);
  handlers.add("settings_anagrafiche::delete_tree_registry", tree_delete);
}

}  // namespace peer::service
