#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_plugin.h"
#include "plugin_table.h"

namespace vantrel {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
};

// The native save dialog; `done` gets the picked path, or nothing when the user cancelled.
// Runs on the main thread without blocking it.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  virtual void show_save(const SaveDialogOptions& options,
                         std::function<void(std::optional<std::string>)> done) = 0;
};

// `save`: answers the picked path (or null) and adds it to the file plug-in's scope.
// The message and confirmation boxes are not implemented: the grants refuse them before this.
class DialogPlugin final : public TablePlugin {
 public:
  DialogPlugin(SaveDialog& dialog, FileScope& scope);
};

}  // namespace vantrel
