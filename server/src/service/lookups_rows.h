#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/dispatch.h"

// Helpers of the lookup and registry handlers over rows keyed by their field "0".
namespace peer::service::lookup_rows {

Outcome refused(const std::string& message);
Outcome not_found(const std::string& what, std::uint32_t id);  // "<what> N non trovato"
// Whether the text contains the search text, ASCII letters compared case-folded; empty matches all.
bool matches(const std::string& text, const std::string& search);
bool blank(const std::string& text);
json* find(json& rows, std::uint32_t id);
bool erase(json& rows, std::uint32_t id);
std::uint32_t next_id(const json& rows);
// The id of a wire optional value, when it is Some.
std::optional<std::uint32_t> some_id(const json& optional);
// The row a save writes: the row of that id (null when there is none), or a new row with the next id.
json* saved_row(json& rows, std::optional<std::uint32_t> id);
// The rows of a canned lookup, made an empty list when the data set has none.
json& lookup(CallContext& c, const std::string& path);
// The data set's customers (an empty list when it has none).
const json& customers(const app::DataSet& data);
// Registry changes refresh the registry screens and every select listing the entries.
void publish_registry_change(CallContext& c);

}  // namespace peer::service::lookup_rows
