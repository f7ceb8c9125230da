#include "preset_file_chooser.h"

#include <cstdio>
#include <string>

namespace vantrel {
namespace {

gboolean on_run_file_chooser(WebKitWebView* /*view*/, WebKitFileChooserRequest* request, gpointer data) {
  const auto* path = static_cast<const char*>(data);
  std::string types;
  const gchar* const* mime_types = webkit_file_chooser_request_get_mime_types(request);
  for (const gchar* const* type = mime_types; type != nullptr && *type != nullptr; ++type) {
    if (!types.empty()) types += ',';
    types += *type;
  }
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
  std::fprintf(stderr, "preset file chooser: [%s]%s -> %s\n", types.c_str(), multiple ? " multiple" : "",
               path);
  std::fflush(stderr);
  if (*path == '\0') {
    webkit_file_chooser_request_cancel(request);
  } else {
    const gchar* files[] = {path, nullptr};
    webkit_file_chooser_request_select_files(request, files);
  }
  return TRUE;  // answered here: WebKit shows no chooser of its own
}

}  // namespace

void answer_file_choosers(WebKitWebView* view, const char* path) {
  // The path is a literal of the build, alive for the whole run.
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), const_cast<char*>(path));
}

}  // namespace vantrel
