/*
 * Sorts a navigation into follow, open externally or refuse, with refusal as the fallthrough.
 */
#include "navigation_policy.h"

#include <algorithm>

namespace vantrel {

bool is_local_page(std::string_view uri, const std::vector<std::string>& local_origins) {
  return std::any_of(local_origins.begin(), local_origins.end(), [uri](const std::string& origin) {
    return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
  });
}

NavigationVerdict navigation_verdict(std::string_view uri, bool link_activated,
                                     const std::vector<std::string>& local_origins, const Grants& grants) {
  if (is_local_page(uri, local_origins)) return NavigationVerdict::kFollow;
  if (link_activated && opener_allows(grants, uri)) return NavigationVerdict::kOpenExternally;
  return NavigationVerdict::kRefuse;
}

}  // namespace vantrel
