/*
 * Turns a boolean into the 4-byte value the cloak layer expects and its status into a Status; a
 * window without a native handle fails before the layer is called.
 */
#include "cloak.h"

namespace vantrel {

Status set_dwm_bool_attribute(const HostWindow& window, CloakLayer& layer, std::uint32_t attribute,
                              bool value) {
  const auto handle = window.native_handle();
  if (!handle) return Status::failure("the window has no native X11 handle");
  const std::int32_t flag = value ? 1 : 0;
  const std::int32_t status = layer.set_window_attribute(*handle, attribute, &flag, sizeof flag);
  if (status < 0) return Status::failure(layer.describe_status(status));
  return Status::success();
}

}  // namespace vantrel
