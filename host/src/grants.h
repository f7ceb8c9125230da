#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

namespace vantrel {

// One grant of a command: from pages of the application's own origin only, in windows whose
// label matches one of the patterns.
struct GrantEntry {
  bool local_only = true;
  std::vector<std::string> windows;
};

struct Grants {
  // Plug-in command ("plugin:command") -> its grant entries.
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
  // The opener's global scope: URL patterns with "*" wildcards.
  std::vector<std::string> opener_allow;
  std::vector<std::string> opener_deny;
};

// The resolved grants of window "main", fixed at build time.
[[nodiscard]] Grants main_window_grants();

// Whole-text match where "*" stands for any run of characters (also none).
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

// Checks one plug-in command call before any handler sees it.
Status check_grant(const Grants& grants, std::string_view command, bool local_origin,
                   std::string_view window_label);

[[nodiscard]] bool opener_allows(const Grants& grants, std::string_view url);

}  // namespace vantrel
