/*
 * Implements two desktop services on GTK and GIO: asking the user for a file to save to, and
 * handing a URL to the desktop. The dialog is asynchronous: show_save returns once it is on
 * screen, and the callback travels with the response signal until the user answers. Opening a URL
 * reports its outcome directly as a Status.
 */
#include "desktop_services.h"

#include <filesystem>

namespace vantrel::shell {

void GtkSaveDialog::show_save(const SaveDialogOptions& options,
                              std::function<void(std::optional<std::string>)> done) {
  // The parent is read through a pointer at each call, so a window set after this object was built
  // is still used.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title.value_or("Save").c_str(), *parent_,
                                                  GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // A default of "/home/u/report.pdf" opens the folder "/home/u" with the name "report.pdf" filled
  // in; a bare "report.pdf" leaves the folder to the chooser.
  if (options.default_path) {
    const std::filesystem::path path(*options.default_path);
    if (path.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  }
  for (const auto& filter : options.filters) {
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    // Extensions come without a dot: "png" becomes the pattern "*.png".
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(file_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, file_filter);  // the chooser takes the floating reference
  }
  using Done = std::function<void(std::optional<std::string>)>;
  // The signal owns the callback and frees it when the dialog is destroyed.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
        // Stays empty for Cancel and for a dialog closed by its window button, so the callback
        // hears of those too.
        std::optional<std::string> picked;
        if (response == GTK_RESPONSE_ACCEPT) {
          char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self));
          if (name != nullptr) picked = name;
          g_free(name);
        }
        (*static_cast<Done*>(data))(std::move(picked));
        // Destroying the dialog drops the signal connection, and with it the callback, so this
        // comes after the call.
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      new Done(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
      GConnectFlags{});
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_widget_show(dialog);
}

Status GioUrlLauncher::open(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error) != FALSE) return Status::success();
  // The message is copied into the status before the GError that owns it is freed.
  Status status = Status::failure(error != nullptr ? error->message : "the URL could not be opened");
  if (error != nullptr) g_error_free(error);
  return status;
}

}  // namespace vantrel::shell
