/*
 * Turns the position names a page sends into the enum by a linear search over a fixed table. The
 * match is exact: "topleft" gives no value.
 */
#include "host_window.h"

#include <array>
#include <utility>

namespace vantrel {

std::optional<WindowPosition> parse_window_position(std::string_view name) {
  // Keep the count equal to the entries: a larger one adds an empty name that would match empty
  // text as kTopLeft.
  static constexpr std::array<std::pair<std::string_view, WindowPosition>, 9> kNames{{
      {"TopLeft", WindowPosition::kTopLeft},
      {"TopRight", WindowPosition::kTopRight},
      {"BottomLeft", WindowPosition::kBottomLeft},
      {"BottomRight", WindowPosition::kBottomRight},
      {"TopCenter", WindowPosition::kTopCenter},
      {"BottomCenter", WindowPosition::kBottomCenter},
      {"LeftCenter", WindowPosition::kLeftCenter},
      {"RightCenter", WindowPosition::kRightCenter},
      {"Center", WindowPosition::kCenter},
  }};
  for (const auto& [text, position] : kNames) {
    if (text == name) return position;
  }
  return std::nullopt;
}

}  // namespace vantrel
