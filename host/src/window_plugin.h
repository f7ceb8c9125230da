#pragma once

#include "plugin_table.h"

namespace vantrel {

// Window control and queries on the calling window; a `label` argument, when given, must name it.
class WindowPlugin final : public TablePlugin {
 public:
  WindowPlugin();
};

// Moves the calling window to a named place of its monitor's work area.
class PositionerPlugin final : public TablePlugin {
 public:
  PositionerPlugin();
};

// The application's name, version and identifier.
class AppPlugin final : public TablePlugin {
 public:
  AppPlugin();
};

}  // namespace vantrel
