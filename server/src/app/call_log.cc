/*
 * Copies the arguments of a call with password values replaced before storing them, and returns
 * the stored entries filtered by path. record masks an argument whole when its own name matches,
 * and otherwise walks into it to mask matching fields. Both tests go through names_a_password, so
 * they follow one rule.
 */
#include "app/call_log.h"

#include <algorithm>
#include <cctype>

namespace peer::app {

using nlohmann::json;

namespace {

json masked(const json& value) {
  if (value.is_object() && value.contains("variant")) {
    // {variant: Some, value: x} becomes {variant: Some, value: ***}; a variant without a value
    // stays without one.
    json out = {{"variant", value["variant"]}};
    if (value.contains("value")) out["value"] = CallLog::kMasked;
    return out;
  }
  return CallLog::kMasked;
}

// The value with every field named like a password masked, at any depth.
json without_passwords(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const json& element : value) out.push_back(without_passwords(element));
    return out;
  }
  if (!value.is_object()) return value;
  json out = json::object();
  for (const auto& [key, field] : value.items()) {
    out[key] = names_a_password(key) ? masked(field) : without_passwords(field);
  }
  return out;
}

}  // namespace

bool names_a_password(const std::string& name) {
  std::string folded = name;
  // std::tolower is undefined for negative values, hence the unsigned char.
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return folded.find("password") != std::string::npos;
}

void CallLog::record(const std::string& path, const std::vector<std::string>& argument_names,
                     const std::vector<json>& arguments, const std::string& user, std::int64_t time_ms) {
  json recorded = json::array();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // An argument beyond the list of names counts as unnamed, but its fields are still searched.
    const bool secret = i < argument_names.size() && names_a_password(argument_names[i]);
    recorded.push_back(secret ? masked(arguments[i]) : without_passwords(arguments[i]));
  }
  entries_.push_back({{"path", path}, {"arguments", std::move(recorded)}, {"user", user}, {"time", time_ms}});
}

json CallLog::entries(const std::string& path) const {
  json out = json::array();
  for (const json& entry : entries_) {
    if (path.empty() || entry["path"] == path) out.push_back(entry);
  }
  return out;
}

}  // namespace peer::app
