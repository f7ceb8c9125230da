#pragma once

#include <string>
#include <string_view>

namespace vantrel::shell {

// The name of the script message handler the page posts to.
inline constexpr std::string_view kBridgeHandler = "vantrel";

// The one start-up script injected into the top frame of every page: the presence flag, the
// window metadata, `invoke`, callbacks for events, the drag regions, the opener's link clicks and
// the replacements of alert and confirm.
[[nodiscard]] std::string bridge_script(std::string_view key, std::string_view window_label);

}  // namespace vantrel::shell
