/*
 * Turns a request body into one JSON value per layout: split_arguments cuts the body into regions,
 * and each is read with the layout of the same index. The first fault stops the work, leaving in
 * values only the arguments read before it.
 */
#include "tavix/arguments.h"

#include "flatweave/message.h"
#include "tavix/frame.h"

namespace peer::tavix {

bool read_arguments(std::span<const std::uint8_t> body, const std::vector<const flatweave::Layout*>& layouts,
                    std::vector<nlohmann::json>& values, std::string& error) {
  values.clear();
  ArgumentSlices slices;
  if (!split_arguments(body, layouts.size(), slices, error)) return false;
  flatweave::ReadOptions options;
  // The reader must tolerate the padding after a message; the checks below then decide exactly
  // which trailing bytes are allowed.
  options.allow_trailing_bytes = true;
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const auto region = slices.regions[i];
    flatweave::ReadResult r = flatweave::read_message(region, layouts[i], options);
    if (!r.ok) {
      error = "argument " + std::to_string(i) + ": " + r.error.code + " " + r.error.message;
      return false;
    }
    const bool last = i + 1 == layouts.size();
    // Between arguments only the zero gap up to the next multiple of 16 may follow a message.
    const std::uint64_t expected_end = last ? r.length : (r.length + 15) & ~std::uint64_t{15};
    // A message of 20 bytes needs a region of 32 if another argument follows, but exactly 20 if it
    // is the last.
    if (expected_end != region.size()) {
      error = "argument " + std::to_string(i) +
              ": TRAILING_BYTES NoTable message has unreferenced trailing bytes";
      return false;
    }
    for (std::uint64_t at = r.length; at < region.size(); ++at) {
      if (region[at] != 0) {
        error = "argument " + std::to_string(i) + ": gap bytes before the next argument are not zero";
        return false;
      }
    }
    values.push_back(std::move(r.value));
  }
  return true;
}

}  // namespace peer::tavix
