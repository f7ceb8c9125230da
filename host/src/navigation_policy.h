#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "grants.h"

namespace vantrel {

// Origins are "scheme://host[:port]"; a page is of one when its address continues with "/".
[[nodiscard]] bool is_local_page(std::string_view uri, const std::vector<std::string>& local_origins);

enum class NavigationVerdict {
  kFollow,          // a page of the application's own origin
  kOpenExternally,  // a link the opener takes: refused in the web view, handed to the system's handler
  kRefuse,
};

// What the web view does with a navigation of any of its frames (or a request for a new window):
// it stays on the application's origin; a link the user followed to an address in the opener's
// scope goes to the system's handler; everything else (other origins reached by script or redirect,
// "file:", "data:", "about:", "javascript:") is refused.
[[nodiscard]] NavigationVerdict navigation_verdict(std::string_view uri, bool link_activated,
                                                   const std::vector<std::string>& local_origins,
                                                   const Grants& grants);

}  // namespace vantrel
