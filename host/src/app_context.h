#pragma once

#include <string_view>
#include <vector>

#include "embedded_files.h"
#include "grants.h"

namespace vantrel {

// One image of the default window icon: straight RGBA, 4 bytes a pixel, rows without padding.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

struct PackageInfo {
  std::string_view name;
  std::string_view version;
  std::string_view description;
  std::string_view package_name;
  std::string_view authors;
};

// Everything the host is built from at start-up; read-only afterwards.
struct AppContext {
  PackageInfo package;
  const embedded::Table* files = nullptr;
  Grants grants;
  std::vector<IconImage> window_icons;
};

// Throws std::runtime_error when any part cannot be built (a broken build).
[[nodiscard]] AppContext build_app_context();

// Runs build_app_context on its own thread with an 8 MiB stack and waits for it. Throws
// std::runtime_error("unable to create thread with 8MiB stack") when that thread cannot be made,
// and rethrows what building the context threw.
[[nodiscard]] AppContext build_app_context_on_context_thread();

}  // namespace vantrel
