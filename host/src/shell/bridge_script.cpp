/*
 * Builds one window's start-up script by copying the template and letting replace() swap each
 * marker for its value.
 */
#include "bridge_script.h"

#include <nlohmann/json.hpp>

#include "bridge_script_source.h"

namespace vantrel::shell {
namespace {

constexpr std::string_view kScript = kBridgeScriptSource;

// Only the first occurrence is replaced. A marker absent from the text makes std::string::replace
// throw std::out_of_range.
void replace(std::string& text, std::string_view marker, const std::string& value) {
  const auto at = text.find(marker);
  text.replace(at, marker.size(), value);
}

}  // namespace

std::string bridge_script(std::string_view key, std::string_view window_label) {
  std::string script(kScript);
  // JSON string literals are valid script string literals.
  replace(script, "__KEY__", nlohmann::json(std::string(key)).dump());
  replace(script, "__LABEL__", nlohmann::json(std::string(window_label)).dump());
  // Inserted bare, without the JSON quotes the two values above get.
  replace(script, "__HANDLER__", std::string(kBridgeHandler));
  return script;
}

}  // namespace vantrel::shell
