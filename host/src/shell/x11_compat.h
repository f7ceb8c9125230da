#pragma once

// Xlib defines Status, None and Bool as macros; they would rewrite our own names after this point.
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#undef Status
#undef None
#undef Bool
