/*
 * Hides or shows an X11 window by giving it an empty shape or none, and switches GTK's animations.
 * set_window_attribute returns 0 or a negative status, which describe_status turns into text. A
 * successful cloak change is also noted on the GdkWindow, where is_cloaked reads it.
 */
#include "x_cloak_layer.h"

#include <gtk/gtk.h>
#include "x11_compat.h"

#include <cstring>

namespace vantrel::shell {
namespace {

constexpr std::int32_t kInvalidHandle = -1;
constexpr std::int32_t kInvalidArgument = -2;
// X protocol errors are answered as kXErrorBase - error code.
constexpr std::int32_t kXErrorBase = -1000;
constexpr char kCloakedKey[] = "vantrel-cloaked";

}  // namespace

std::int32_t XCloakLayer::set_window_attribute(NativeHandle window, std::uint32_t attribute,
                                               const void* value, std::uint32_t size) {
  if (value == nullptr || size != 4) return kInvalidArgument;
  std::int32_t flag = 0;
  std::memcpy(&flag, value, sizeof flag);
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return kInvalidHandle;
  GdkWindow* gdk_window = gdk_x11_window_lookup_for_display(display, static_cast<Window>(window.id));
  if (gdk_window == nullptr) return kInvalidHandle;

  if (attribute == kDwmwaTransitionsForceDisabled) {
    // The attribute disables transitions, so the flag is inverted: 1 turns animations off and 0
    // turns them on, for the application's whole screen.
    g_object_set(gtk_settings_get_for_screen(gdk_window_get_screen(gdk_window)), "gtk-enable-animations",
                 flag == 0 ? TRUE : FALSE, nullptr);
    return 0;
  }
  if (attribute != kDwmwaCloak) return kInvalidArgument;

  // The shape goes to the X window directly: GDK must keep its own full clip region, or it would
  // stop drawing the window and the web view would stop producing frames while cloaked.
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const auto xid = static_cast<Window>(window.id);
  // An X error, such as BadWindow for a window already destroyed, would otherwise end the program.
  gdk_x11_display_error_trap_push(display);
  for (int kind : {ShapeBounding, ShapeInput}) {
    if (flag != 0) {
      // Zero rectangles make an empty region: nothing is shown and no pointer input arrives.
      XShapeCombineRectangles(xdisplay, xid, kind, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
      XShapeCombineMask(xdisplay, xid, kind, 0, 0, 0 /* no mask: the unshaped window */, ShapeSet);
    }
  }
  // X requests are buffered; this round trip brings their errors in while the trap is still set.
  XSync(xdisplay, 0);
  const int error = gdk_x11_display_error_trap_pop(display);
  // Error 3 becomes -1003, and describe_status gets 3 back from -1000 - (-1003).
  if (error != 0) return kXErrorBase - error;
  g_object_set_data(G_OBJECT(gdk_window), kCloakedKey, GINT_TO_POINTER(flag != 0 ? 1 : 0));
  return 0;
}

bool XCloakLayer::is_cloaked(GdkWindow* window) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kCloakedKey)) != 0;
}

std::string XCloakLayer::describe_status(std::int32_t status) const {
  if (status == kInvalidHandle) return "Invalid window handle.";
  if (status == kInvalidArgument) return "The parameter is incorrect.";
  if (status <= kXErrorBase) {
    char text[256] = {};
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
      XGetErrorText(gdk_x11_display_get_xdisplay(display), kXErrorBase - status, text, sizeof text);
    }
    return "X error: " + std::string(text);
  }
  return "Unknown failure " + std::to_string(status) + ".";
}

}  // namespace vantrel::shell
