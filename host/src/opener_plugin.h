#pragma once

#include <string>

#include "grants.h"
#include "plugin_table.h"

namespace vantrel {

// Opens URLs with the system's default handler.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual Status open(const std::string& url) = 0;
};

// `open_url` within the opener's scope of the grants.
class OpenerPlugin final : public TablePlugin {
 public:
  OpenerPlugin(const Grants& grants, UrlLauncher& launcher);
};

}  // namespace vantrel
