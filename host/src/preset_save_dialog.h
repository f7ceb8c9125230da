#pragma once

#include <optional>
#include <string>

#include "dialog_plugin.h"

namespace vantrel {

// The save dialog of the export test build: shows nothing, writes what it was asked to the
// standard error stream and answers a path fixed when the build was made (or cancels when that
// path is empty). Only the test target compiles it; the shipped host always asks the user.
class PresetSaveDialog final : public SaveDialog {
 public:
  explicit PresetSaveDialog(std::string answer) : answer_(std::move(answer)) {}
  void show_save(const SaveDialogOptions& options,
                 std::function<void(std::optional<std::string>)> done) override;

 private:
  std::string answer_;
};

}  // namespace vantrel
