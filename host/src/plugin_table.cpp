/*
 * Dispatches a command through the handler table and checks its arguments on the way. The typed
 * readers all look a key up through optional() and report a missing or mistyped value through
 * fail(), whose exception ends the handler and becomes the rejection in handle().
 */
#include "plugin_table.h"

#include <limits>

namespace vantrel {

void Args::fail(std::string_view key, std::string_view expected) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                      "`: " + std::string(expected) + " is required");
}

const Json* Args::optional(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  const auto found = args_.find(key);
  // An explicit null counts as absent, so optional_text gives nullopt for it while text fails.
  if (found == args_.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string Args::text(std::string_view key) const {
  const Json* value = optional(key);
  if (value == nullptr || !value->is_string()) fail(key, "a text");
  return value->get<std::string>();
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
  const Json* value = optional(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) fail(key, "a text");
  return value->get<std::string>();
}

std::uint32_t Args::id(std::string_view key) const {
  const Json* value = optional(key);
  // Read as 64 bits first, so that 4294967296 is refused instead of wrapping to 0; 4294967295
  // still passes.
  if (value == nullptr || !value->is_number_integer() || value->get<std::int64_t>() < 0 ||
      value->get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    fail(key, "an unsigned 32-bit number");
  }
  return value->get<std::uint32_t>();
}

bool Args::boolean(std::string_view key) const {
  const Json* value = optional(key);
  if (value == nullptr || !value->is_boolean()) fail(key, "a boolean");
  return value->get<bool>();
}

bool TablePlugin::handle(std::string_view command, CommandCall& call) {
  const auto found = handlers_.find(command);
  // False means the command is not in the table; a rejected call still returns true.
  if (found == handlers_.end()) return false;
  try {
    found->second(call, Args(call.args, call.name));
  } catch (const ArgumentError& error) {
    if (call.reply) call.reply(Outcome::reject(error.what()));
  }
  return true;
}

}  // namespace vantrel
