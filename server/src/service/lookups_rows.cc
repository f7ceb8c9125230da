/*
 * Holds what the registry handlers share: error replies, conversion of optional ids, the domains
 * announced after a change, and the pairing of a settings table with its export. add_rows_table
 * wraps one row function in two handlers, and the export one continues in rows_export, which
 * streams the rows through a cursor.
 */
#include "service/lookups_rows.h"

#include <memory>
#include <vector>

#include "service/table_cursor.h"
#include "service/table_source.h"
#include "service/table_view.h"
#include "service/tables.h"

namespace peer::service::lookup_rows {

Outcome refused(const std::string& message) { return Outcome::error(tavix::ErrorCode::handler, message); }

// not_found("Comune", 12) reads "Comune 12 non trovato", so the noun passed in should be
// masculine.
Outcome not_found(const std::string& what, std::uint32_t id) {
  return refused(what + " " + std::to_string(id) + " non trovato");
}

std::optional<std::uint32_t> some_id(const json& optional) {
  // Anything but "Some" counts as no id, including a missing variant. A "Some" without a value
  // throws.
  if (optional.value("variant", std::string()) != "Some") return std::nullopt;
  return optional.at("value").get<std::uint32_t>();
}

json optional_id(std::optional<std::uint32_t> id) {
  if (!id) return {{"variant", "None"}};
  return {{"variant", "Some"}, {"value", *id}};
}

const std::vector<std::string>& registry_change_domains() {
  static const std::vector<std::string> domains = {"anagrafiche", "select-data"};
  return domains;
}

std::vector<std::string> registry_change_domains_with(std::initializer_list<std::string_view> others) {
  // Copies the shared list before extending it: adding "clienti" gives "anagrafiche",
  // "select-data", "clienti" and leaves the base untouched.
  std::vector<std::string> domains = registry_change_domains();
  domains.insert(domains.end(), others.begin(), others.end());
  return domains;
}

Outcome rows_export(CallContext& c, json rows) {
  const Endpoint* table = exported_table(c.app, c.endpoint);
  // The empty check must come before back() below, which is undefined on an empty array; the last
  // argument carries the export format.
  if (table == nullptr || c.arguments.empty())
    return Outcome::error(tavix::ErrorCode::internal, c.endpoint.path + " exports no table stream");
  // The cursor factory shares ownership of the view, so the rows stay alive after this function
  // returns.
  auto view = std::make_shared<const TableView>(json_rows(std::move(rows)), std::nullopt);
  return send_rows_export(c, *table, c.arguments.back().value("variant", std::string()), [view, table] {
    return std::shared_ptr<RowCursor>(view_cursor(table->row, view));
  });
}

void add_rows_table(Handlers& handlers, const std::string& path,
                    const std::function<json(CallContext&)>& rows, const Permission& permission) {
  handlers.add(
      path,
      [rows](CallContext& c) {
        // The rows are built inside the try, so a Refusal becomes an error reply. Other exceptions
        // pass through to the caller.
        try {
          return Outcome::table(c.endpoint, rows(c), c.maximum_message_bytes);
        } catch (const store::Refusal& r) {
          return refused(r.message);
        }
      },
      permission);
  handlers.add(
      path + "_export",
      [rows](CallContext& c) {
        try {
          return rows_export(c, rows(c));
        } catch (const store::Refusal& r) {
          return refused(r.message);
        }
      },
      permission);
}

void publish_registry_change(CallContext& c) { c.app.events.publish(c.user.id, registry_change_domains()); }

}  // namespace peer::service::lookup_rows
