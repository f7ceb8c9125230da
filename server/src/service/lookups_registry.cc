/*
 * Runs six registries through two sets of generic handlers, one for flat lists of labels and one
 * for trees. Lookup endpoints find their registry by endpoint path, while the settings endpoints
 * find it by the variant name sent as an argument. Handlers that return an Outcome answer an
 * unknown kind with an error; the row functions return plain JSON and so throw a store::Refusal,
 * which add_rows_table turns into an error. Changes pass through the stored_change helpers, with
 * wider domains where a renamed entry is shown in other lists.
 */
#include "service/lookups_registry.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/lookups_rows.h"
#include "store/articles.h"
#include "store/customers.h"
#include "store/registries.h"
#include "store/stock_ledger.h"

namespace peer::service {

namespace {

using lookup_rows::refused;
using lookup_rows::stored_change;
using lookup_rows::stored_change_on;
using store::SimpleRegistry;
using store::TreeRegistry;
namespace registries = store::registries;

// Keys are the variant names clients send, so changing one breaks the calls that use it. A new
// simple registry needs an entry here for the settings screens and one in kSimpleLookups for its
// select.
const std::map<std::string, SimpleRegistry> kSimpleKinds = {
    {"Locations", SimpleRegistry::locations},
    {"ArticleCategories", SimpleRegistry::article_categories},
    {"ArticleLines", SimpleRegistry::article_lines},
};

const std::map<std::string, TreeRegistry> kTreeKinds = {
    {"CustomerGroups", TreeRegistry::customer_groups},
    {"CustomerClassifications", TreeRegistry::customer_classifications},
    {"ArticleClassifications", TreeRegistry::article_classifications},
};

// The lookups the rest of the interface reads from each registry.
const std::map<std::string, SimpleRegistry> kSimpleLookups = {
    {"general::get_ubicazioni", SimpleRegistry::locations},
    {"articoli_select::get_categorie_articolo", SimpleRegistry::article_categories},
    {"articoli_select::get_linee", SimpleRegistry::article_lines},
};

// Two paths lead to the article classification tree, so the same rows answer both.
const std::map<std::string, TreeRegistry> kTreeLookups = {
    {"clienti_form::get_gruppi", TreeRegistry::customer_groups},
    {"clienti_form::get_classificazioni", TreeRegistry::customer_classifications},
    {"articoli_select::get_classificazioni", TreeRegistry::article_classifications},
    // Articles under the classification tree: no screen reads it, so it answers the tree itself.
    {"articoli_select::get_articoli_multilevel", TreeRegistry::article_classifications},
};

// The registry kind of a call; calls take it first, table streams after their options.
template <typename Kind>
std::optional<Kind> kind_of(const CallContext& c, const std::map<std::string, Kind>& kinds) {
  // A call sends its arguments as kind, id, text; a table stream sends options, kind, text. The
  // kind is thus at index 0 or 1, and reading the wrong one would look for a variant in another
  // argument.
  const json& kind = c.arguments.at(c.endpoint.kind == EndpointKind::call ? 0 : 1);
  // A missing "variant" becomes an empty string, which matches no key, so it ends as an unknown
  // kind and not as an exception.
  const auto it = kinds.find(kind.value("variant", std::string()));
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

std::string unknown_kind_text(const CallContext& c) {
  // Must pick the same index as kind_of, or the message would name something other than the
  // rejected kind. Without a variant it reads "Registro sconosciuto: ?".
  const json& kind = c.arguments.at(c.endpoint.kind == EndpointKind::call ? 0 : 1);
  return "Registro sconosciuto: " + kind.value("variant", std::string("?"));
}

Outcome unknown_kind(const CallContext& c) { return refused(unknown_kind_text(c)); }

// Has its own wording because "Voce" is feminine, and lookup_rows::not_found ends in the masculine
// "non trovato".
Outcome entry_not_found(std::uint32_t id) { return refused("Voce " + std::to_string(id) + " non trovata"); }

std::uint32_t id_at(const CallContext& c, std::size_t index) {
  return c.arguments.at(index).get<std::uint32_t>();
}

std::string text_at(const CallContext& c, std::size_t index) {
  return c.arguments.at(index).get<std::string>();
}

// --- simple registries ---

Outcome simple_lookup(CallContext& c) {
  json rows = json::array();
  // at() finds its key because add_registry_handlers registers this handler only for the paths in
  // that map.
  for (const store::LabelRow& r : registries::simple(*c.app.db, kSimpleLookups.at(c.endpoint.path)))
    rows.push_back({{"0", r.id}, {"1", r.value}});
  return Outcome::value(c.endpoint, rows);
}

json simple_rows(CallContext& c) {
  const auto kind = kind_of(c, kSimpleKinds);
  // Only JSON rows can be returned from here, so the error leaves as an exception for the wrapper
  // in add_rows_table to catch.
  if (!kind) throw store::Refusal{unknown_kind_text(c)};
  json out = json::array();
  for (const store::LabelRow& r : registries::simple(*c.app.db, *kind, text_at(c, 2)))
    out.push_back({{"row_id", r.id}, {"value", r.value}});
  return out;
}

Outcome simple_entry(CallContext& c) {
  const auto kind = kind_of(c, kSimpleKinds);
  if (!kind) return unknown_kind(c);
  const std::uint32_t id = id_at(c, 1);
  const auto value = registries::simple_entry(*c.app.db, *kind, id);
  if (!value) return entry_not_found(id);
  return Outcome::value(c.endpoint, {{"id", id}, {"value", *value}});
}

Outcome simple_save(CallContext& c) {
  const auto kind = kind_of(c, kSimpleKinds);
  if (!kind) return unknown_kind(c);
  // The id is optional here, unlike in the read and delete calls: None creates an entry, while
  // Some with a value addresses an existing one.
  const std::optional<std::uint32_t> id = lookup_rows::some_id(c.arguments.at(1));
  // The movements list names the locations: a renamed one reaches it too.
  static const auto renamed_location = lookup_rows::registry_change_domains_with({"giacenze"});
  // Only an existing location gets the wider domains. A new location, or any category or line,
  // uses the basic ones. Both sides of the choice are static vectors, so the reference does not
  // dangle.
  const auto& domains =
      *kind == SimpleRegistry::locations && id ? renamed_location : lookup_rows::registry_change_domains();
  return stored_change_on(c, domains, [&] { registries::save_simple(*c.app.db, *kind, id, text_at(c, 2)); });
}

Outcome simple_delete(CallContext& c) {
  const auto kind = kind_of(c, kSimpleKinds);
  if (!kind) return unknown_kind(c);
  // A location that still holds stock stays: the ledger would lose where its goods are.
  store::InUseCheck holding;
  // For categories and lines the check stays default-constructed, so no usage rule is applied to
  // them from here.
  if (*kind == SimpleRegistry::locations) {
    holding = [&c](std::uint32_t id) {
      if (store::StockLedger(*c.app.db).location_holds_stock(id))
        throw store::Refusal{"L'ubicazione contiene ancora della merce"};
    };
  }
  // The id is read inside the callback, so an argument of the wrong type throws there, before
  // delete_simple is called.
  return stored_change(c, [&] { registries::delete_simple(*c.app.db, *kind, id_at(c, 1), holding); });
}

// --- tree registries: lookup rows {"0": id, "1": parent id, "2": name, "3": label path, "4": id path} ---

Outcome tree_lookup(CallContext& c) {
  json rows = json::array();
  // The path decides the tree, as in simple_lookup; the registration loop guarantees that the key
  // exists.
  for (const store::TreeNode& n : registries::tree(*c.app.db, kTreeLookups.at(c.endpoint.path)))
    rows.push_back({{"0", n.id}, {"1", n.parent_id}, {"2", n.name}, {"3", n.label_path}, {"4", n.id_path}});
  return Outcome::value(c.endpoint, rows);
}

json tree_rows(CallContext& c) {
  const auto kind = kind_of(c, kTreeKinds);
  if (!kind) throw store::Refusal{unknown_kind_text(c)};
  json out = json::array();
  // Index 2 is the search text, since the options and the kind come before it in a table stream.
  for (const store::TreeNode& n : registries::tree(*c.app.db, *kind, text_at(c, 2)))
    out.push_back({{"row_id", n.id}, {"value", n.name}, {"full_path", n.label_path}});
  return out;
}

Outcome tree_get(CallContext& c) {
  const auto kind = kind_of(c, kTreeKinds);
  if (!kind) return unknown_kind(c);
  const std::uint32_t id = id_at(c, 1);
  const auto node = registries::tree_node(*c.app.db, *kind, id);
  if (!node) return entry_not_found(id);
  // The id and parent id are sent as the store holds them, without the Some/None wrapping used by
  // the agent and municipality forms.
  return Outcome::value(c.endpoint, {{"id", node->id},
                                     {"parent_id", node->parent_id},
                                     {"value", node->name},
                                     {"full_path", node->label_path}});
}

Outcome tree_insert(CallContext& c) {
  const auto kind = kind_of(c, kTreeKinds);
  if (!kind) return unknown_kind(c);
  // The id is a plain number here, so a null or a Some/None object makes get() throw before the
  // insert. The basic domains suffice, as no article or customer can refer to a node that does not
  // exist yet.
  return stored_change(c, [&] { registries::insert_tree(*c.app.db, *kind, id_at(c, 1), text_at(c, 2)); });
}

Outcome tree_update(CallContext& c) {
  const auto kind = kind_of(c, kTreeKinds);
  if (!kind) return unknown_kind(c);
  // The articles list shows each article's classification path.
  static const auto renamed_classification = lookup_rows::registry_change_domains_with({"articoli"});
  // Customer groups and customer classifications keep to the basic domains; only an article
  // classification also announces "articoli".
  const auto& domains = *kind == TreeRegistry::article_classifications
                            ? renamed_classification
                            : lookup_rows::registry_change_domains();
  return stored_change_on(c, domains,
                          [&] { registries::rename_tree(*c.app.db, *kind, id_at(c, 1), text_at(c, 2)); });
}

Outcome tree_delete(CallContext& c) {
  const auto kind = kind_of(c, kTreeKinds);
  if (!kind) return unknown_kind(c);
  // Articles keep their classification: one in use stays.
  store::InUseCheck articles_using;
  // Each tree kind gets a usage check, unlike the simple registries. The else branch treats
  // whatever is not customer_groups as a customer classification, so a fourth tree kind would need
  // a case of its own.
  if (*kind == TreeRegistry::article_classifications) {
    articles_using = [&c](std::uint32_t id) {
      const std::uint64_t used = store::ArticleStore(*c.app.db).count_by_classification(id);
      if (used > 0)
        throw store::Refusal{"La classificazione è usata da " + std::to_string(used) + " articoli"};
    };
  } else {
    // Customers keep their group and classification likewise.
    const auto reference = *kind == TreeRegistry::customer_groups ? store::CustomerReference::group
                                                                  : store::CustomerReference::classification;
    // reference is captured by value because it is local to this branch and gone by the time the
    // deletion calls the check. The context outlives the branch and can be captured by reference.
    articles_using = [&c, reference](std::uint32_t id) {
      const std::uint64_t used = store::CustomerStore(*c.app.db).count_using(reference, id);
      if (used > 0) throw store::Refusal{"Il nodo è usato da " + std::to_string(used) + " clienti"};
    };
  }
  // The refusal is thrown from within delete_tree, through the check passed as its last argument.
  return stored_change(c, [&] { registries::delete_tree(*c.app.db, *kind, id_at(c, 1), articles_using); });
}

}  // namespace

void add_registry_handlers(Handlers& handlers) {
  // The handlers are registered straight from the lookup maps, so a new entry there is served
  // without a further line here.
  for (const auto& [path, kind] : kSimpleLookups) handlers.add(path, simple_lookup, kEveryUser);
  for (const auto& [path, kind] : kTreeLookups) handlers.add(path, tree_lookup, kEveryUser);
  lookup_rows::add_rows_table(handlers, "settings_anagrafiche::get_simple_registry_table", simple_rows,
                              kRegistries);
  handlers.add("settings_anagrafiche::get_simple_registry_entry", simple_entry, kRegistries);
  handlers.add("settings_anagrafiche::save_simple_registry", simple_save, kRegistries);
  handlers.add("settings_anagrafiche::delete_simple_registry", simple_delete, kRegistries);
  lookup_rows::add_rows_table(handlers, "settings_anagrafiche::get_tree_registry_table", tree_rows,
                              kRegistries);
  handlers.add("settings_anagrafiche::get_tree_registry_node", tree_get, kRegistries);
  handlers.add("settings_anagrafiche::insert_tree_registry", tree_insert, kRegistries);
  handlers.add("settings_anagrafiche::update_tree_registry", tree_update, kRegistries);
  handlers.add("settings_anagrafiche::delete_tree_registry", tree_delete, kRegistries);
}

}  // namespace peer::service
