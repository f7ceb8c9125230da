/*
 * Sends each page call to the host's own commands or to a plugin, depending on whether its name
 * contains a colon, and rejects whatever nobody handles.
 */
#include "command_router.h"

#include <algorithm>

namespace vantrel {

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

void CommandRouter::route(CommandCall call) {
  const std::string name = call.name;
  const auto colon = name.find(':');
  if (colon == std::string::npos) {
    // The host's own commands are outside the grants, but only the application's own pages reach them.
    if (!call.local_origin) {
      call.reply(Outcome::reject(name + " not allowed for a page of another origin"));
      return;
    }
    // False has to mean that no reply was given, since a call is answered exactly once.
    if (!host_(call)) call.reply(Outcome::reject(command_not_found(name)));
    return;
  }
  const std::string_view label = call.window != nullptr ? call.window->label() : std::string_view{};
  // Grants are checked before the plugin lookup, so an ungranted name gets the grant's message
  // even if no such plugin exists.
  if (auto granted = check_grant(grants_, name, call.local_origin, label); !granted.ok()) {
    call.reply(Outcome::reject(granted.message()));
    return;
  }
  const std::string_view prefix = std::string_view(name).substr(0, colon);
  const auto plugin = std::find_if(plugins_.begin(), plugins_.end(),
                                   [prefix](const Plugin* p) { return p->name() == prefix; });
  // Only the first colon splits: "a:b:c" asks plugin "a" for "b:c".
  if (plugin != plugins_.end() && (*plugin)->handle(std::string_view(name).substr(colon + 1), call)) return;
  call.reply(Outcome::reject(command_not_found(name)));
}

}  // namespace vantrel
