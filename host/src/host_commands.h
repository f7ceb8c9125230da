#pragma once

#include <string>
#include <string_view>

#include "cloak.h"
#include "command_call.h"

namespace vantrel {

struct HostCommandServices {
  CloakLayer& cloak;
  TaskRunner& tasks;
};

// The host's own commands, "reveal_desktop_window" and "greet", matched byte for byte. Returns
// false and leaves the call untouched for any other name.
bool dispatch_host_command(CommandCall& call, HostCommandServices& services);

// Cloak off first; transitions back on only after that succeeded.
Status reveal_desktop_window(const HostWindow& window, CloakLayer& cloak);

[[nodiscard]] std::string greeting(std::string_view name);

}  // namespace vantrel
