#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "resource_table.h"

namespace vantrel {

// The paths the file plug-in may create and write: empty at start, widened by the save dialog.
class FileScope {
 public:
  void allow(std::string_view path);
  [[nodiscard]] bool allows(std::string_view path) const;

  // Absolute and lexically normal, or empty when the path is not absolute.
  [[nodiscard]] static std::string normalize(std::string_view path);

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;
};

// `create` (truncating) and `write` of files inside the scope; the open file is a resource that
// `resources:close` closes.
class FilePlugin final : public TablePlugin {
 public:
  FilePlugin(FileScope& scope, ResourceTable& resources);
};

}  // namespace vantrel
