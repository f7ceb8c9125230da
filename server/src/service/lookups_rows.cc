#include "service/lookups_rows.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace peer::service::lookup_rows {

namespace {

std::string lower_ascii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return text;
}

}  // namespace

Outcome refused(const std::string& message) { return Outcome::error(tavix::ErrorCode::handler, message); }

Outcome not_found(const std::string& what, std::uint32_t id) {
  return refused(what + " " + std::to_string(id) + " non trovato");
}

bool matches(const std::string& text, const std::string& search) {
  return search.empty() || lower_ascii(text).find(lower_ascii(search)) != std::string::npos;
}

bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isspace(ch) != 0; });
}

json* find(json& rows, std::uint32_t id) {
  for (json& row : rows) {
    if (row.at("0").get<std::uint32_t>() == id) return &row;
  }
  return nullptr;
}

bool erase(json& rows, std::uint32_t id) {
  const auto before = rows.size();
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [id](const json& row) { return row.at("0").get<std::uint32_t>() == id; }),
             rows.end());
  return rows.size() != before;
}

std::uint32_t next_id(const json& rows) {
  std::uint32_t top = 0;
  for (const json& row : rows) top = std::max(top, row.at("0").get<std::uint32_t>());
  return top + 1;
}

std::optional<std::uint32_t> some_id(const json& optional) {
  if (optional.value("variant", std::string()) != "Some") return std::nullopt;
  return optional.at("value").get<std::uint32_t>();
}

json* saved_row(json& rows, std::optional<std::uint32_t> id) {
  if (id) return find(rows, *id);
  rows.push_back({{"0", next_id(rows)}});
  return &rows.back();
}

json& lookup(CallContext& c, const std::string& path) {
  json& rows = c.app.data->document()["responses"][path];
  if (!rows.is_array()) rows = json::array();
  return rows;
}

const json& customers(const app::DataSet& data) {
  static const json none = json::array();
  const auto it = data.document().find("customers");
  return it == data.document().end() || !it->is_array() ? none : *it;
}

void publish_registry_change(CallContext& c) {
  static const std::vector<std::string> domains = {"anagrafiche", "select-data"};
  c.app.events.publish(c.user.id, domains);
}

}  // namespace peer::service::lookup_rows
