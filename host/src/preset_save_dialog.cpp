/*
 * Logs the request as one line of JSON, then answers through the callback before show_save
 * returns, so the caller must be ready for `done` to run inside the call.
 */
#include "preset_save_dialog.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace vantrel {

void PresetSaveDialog::show_save(const SaveDialogOptions& options,
                                 std::function<void(std::optional<std::string>)> done) {
  nlohmann::json filters = nlohmann::json::array();
  for (const auto& filter : options.filters) {
    filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
  }
  // A missing title or path is logged as "", just like an empty one.
  const nlohmann::json asked{{"title", options.title.value_or("")},
                             {"defaultPath", options.default_path.value_or("")},
                             {"filters", filters}};
  std::fprintf(stderr, "preset save dialog: %s -> %s\n", asked.dump().c_str(), answer_.c_str());
  std::fflush(stderr);
  if (answer_.empty()) {
    done(std::nullopt);
  } else {
    done(answer_);
  }
}

}  // namespace vantrel
