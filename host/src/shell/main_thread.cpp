#include "main_thread.h"

#include <glib.h>

namespace vantrel::shell {

void run_on_main(std::function<void()> work) {
  auto* owned = new std::function<void()>(std::move(work));
  // GLib owns `owned` from here and frees it with the destroy notify, after the one run.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vantrel::shell
