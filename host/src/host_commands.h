#pragma once

#include <string>
#include <string_view>

#include "cloak.h"
#include "command_call.h"

namespace vantrel {

// Keeps the file service's cookie that a page of the application wrote (the web view keeps none
// for the application's scheme).
class FileCookieKeeper {
 public:
  virtual ~FileCookieKeeper() = default;
  virtual void keep(std::string_view written) = 0;
};

struct HostCommandServices {
  CloakLayer& cloak;
  TaskRunner& tasks;
  FileCookieKeeper* file_cookie = nullptr;  // none: the command is refused
};

// The host's own commands, "reveal_desktop_window", "greet" and "keep_file_service_cookie", matched
// byte for byte. Returns false and leaves the call untouched for any other name.
bool dispatch_host_command(CommandCall& call, HostCommandServices& services);

// Cloak off first; transitions back on only after that succeeded.
Status reveal_desktop_window(const HostWindow& window, CloakLayer& cloak);

[[nodiscard]] std::string greeting(std::string_view name);

}  // namespace vantrel
