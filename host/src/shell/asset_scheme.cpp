#include "asset_scheme.h"

#include <string>

#include "app_config.h"
#include "asset_response.h"
#include "main_thread.h"

namespace vantrel::shell {
namespace {

struct SchemeState {
  const embedded::Table& table;
  TaskRunner& workers;
};

void answer(WebKitURISchemeRequest* request, gpointer data) {
  auto& state = *static_cast<SchemeState*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with(std::string(config::kAppOrigin) + "/")) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host of the application scheme");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  char* decoded = g_uri_unescape_string(raw_path != nullptr ? raw_path : "/", nullptr);
  // A path that does not decode (an escaped NUL) names no file: it gets the document.
  std::string path = decoded != nullptr ? decoded : "/";
  g_free(decoded);
  g_object_ref(request);
  state.workers.post([&state, request, path = std::move(path)] {
    auto response = std::make_shared<embedded::AssetResponse>();
    const bool found = embedded::answer_request(state.table, path, *response);
    run_on_main([request, response, found] {
      if (!found) {
        GError* error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the embedded table has no document");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
      } else {
        GBytes* bytes = g_bytes_new(response->bytes.data(), response->bytes.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* reply =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        const std::string type(response->content_type);
        webkit_uri_scheme_response_set_content_type(reply, type.c_str());
        webkit_uri_scheme_response_set_status(reply, 200, nullptr);
        webkit_uri_scheme_request_finish_with_response(request, reply);
        g_object_unref(reply);
        g_object_unref(stream);
        g_bytes_unref(bytes);
      }
      g_object_unref(request);
    });
  });
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const embedded::Table& table, TaskRunner& workers) {
  const std::string scheme(config::kAppScheme);
  // GLib owns the state and frees it with the destroy notify.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, new SchemeState{table, workers},
                                         [](gpointer data) { delete static_cast<SchemeState*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vantrel::shell
