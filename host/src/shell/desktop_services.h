#pragma once

#include <gtk/gtk.h>

#include "dialog_plugin.h"
#include "opener_plugin.h"

namespace vantrel::shell {

// The native save dialog on GTK: shown on the main thread, answered from its response signal, so
// the main loop keeps running while it is open.
class GtkSaveDialog final : public SaveDialog {
 public:
  explicit GtkSaveDialog(GtkWindow* const* parent) : parent_(parent) {}
  void show_save(const SaveDialogOptions& options,
                 std::function<void(std::optional<std::string>)> done) override;

 private:
  GtkWindow* const* parent_;
};

// The system's default handler of a URL, through GIO.
class GioUrlLauncher final : public UrlLauncher {
 public:
  Status open(const std::string& url) override;
};

}  // namespace vantrel::shell
