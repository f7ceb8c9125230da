#pragma once

#include <gdk/gdk.h>

#include "cloak.h"

namespace vantrel::shell {

// The cloak on X11, also without a compositor: an empty bounding and input shape keeps every pixel
// of the mapped window off the screen while it lays out; clearing the shape shows it whole at once.
// Transitions map to GTK's animation setting of the window's screen.
class XCloakLayer final : public CloakLayer {
 public:
  std::int32_t set_window_attribute(NativeHandle window, std::uint32_t attribute, const void* value,
                                    std::uint32_t size) override;
  std::string describe_status(std::int32_t status) const override;

  // True while the cloak is on that window.
  static bool is_cloaked(GdkWindow* window);
};

}  // namespace vantrel::shell
