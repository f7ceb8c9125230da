/*
 * Answers requests for the application's scheme along two paths, chosen by file_service_target. An
 * embedded file is looked up on a worker and finished on the main thread. A file-service request
 * becomes a FileCall, which gathers the body chunk by chunk, picks up the cookie and is then
 * forwarded. Both paths end in finish_bytes or finish_error, and a request that outlives the
 * `answer` callback holds its own reference until then.
 */
#include "asset_scheme.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_config.h"
#include "asset_response.h"
#include "file_cookie.h"
#include "file_forward.h"
#include "file_route.h"
#include "main_thread.h"

namespace vantrel::shell {
namespace {

// The largest request body passed on: the file service's own upload limit. A larger one is refused
// here rather than held in memory whole.
constexpr gsize kMaximumForwardedBody = 8U << 20U;
// 64 KiB per read, so 128 full chunks make up the 8 MiB limit.
constexpr gsize kReadChunk = 64U << 10U;

// Made once at registration and shared by the requests of that context. The table and the workers
// are held by reference and must outlive it; `files` stays empty when there is no file-service
// address, which forward_file_request tests before use.
struct SchemeState {
  const embedded::Table& table;
  TaskRunner& workers;
  std::optional<FileServiceForwarder> files;
  std::shared_ptr<const FileServiceCookie> cookie;
};

// The request does not take over the GError, so it is freed here.
void finish_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void finish_bytes(WebKitURISchemeRequest* request, guint status, const std::string& type,
                  std::string_view body,
                  const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  // g_bytes_new copies the body, so the view needs to last only for this call even though WebKit
  // reads the stream later.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  if (!type.empty()) webkit_uri_scheme_response_set_content_type(reply, type.c_str());
  webkit_uri_scheme_response_set_status(reply, status, nullptr);
  if (!headers.empty()) {
    SoupMessageHeaders* extra = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(extra, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply, extra);  // the response takes it
  }
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// One request for the file service while its body is read, its cookie found and its answer awaited.
struct FileCall {
  // Holds a reference on the request, since the call lives on after WebKit's callback has
  // returned, and owns the body stream, which is null for a request without a body. The destructor
  // drops both, so an early return that destroys the call also releases them.
  SchemeState& state;
  WebKitURISchemeRequest* request;
  GInputStream* body_stream;
  ForwardedRequest forwarded;

  FileCall(SchemeState& s, WebKitURISchemeRequest* r, std::string path) : state(s), request(r) {
    g_object_ref(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    forwarded.method = method != nullptr ? method : "GET";
    forwarded.path = std::move(path);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
        headers != nullptr) {
      // The whole type, boundary included: the multipart body needs it.
      if (const char* type = soup_message_headers_get_one(headers, "Content-Type"); type != nullptr)
        forwarded.content_type = type;
    }
    body_stream = webkit_uri_scheme_request_get_http_body(request);
  }
  ~FileCall() {
    if (body_stream != nullptr) g_object_unref(body_stream);
    g_object_unref(request);
  }
  // A copy would drop the same two references twice.
  FileCall(const FileCall&) = delete;
  FileCall& operator=(const FileCall&) = delete;
};

void send_file_call(std::unique_ptr<FileCall> call) {
  // Bound before the move, because the lambda's capture empties `call` and may be evaluated before
  // the other argument.
  FileCall& c = *call;
  // The shared pointer keeps the lambda copyable and the request alive until the callback itself
  // is destroyed.
  c.state.files->forward(
      c.forwarded, [owned = std::shared_ptr<FileCall>(std::move(call))](const ForwardedAnswer& answer) {
        // An error text fails the load; without one the server's status, even a 404 or 500,
        // reaches the page as an ordinary response.
        if (!answer.error.empty()) {
          finish_error(owned->request, G_IO_ERROR_CONNECTION_REFUSED, answer.error.c_str());
          return;
        }
        // The page's headers name the type too: a scheme's response otherwise shows it only to the loader.
        auto headers = answer.headers;
        if (!answer.content_type.empty()) headers.emplace_back("Content-Type", answer.content_type);
        finish_bytes(owned->request, answer.status, answer.content_type, answer.body, headers);
      });
}

// Only the file service's cookie goes along, as the application's pages last wrote it.
void send_with_cookie(std::unique_ptr<FileCall> call) {
  // Read after the whole body has come in, so a cookie changed during the upload goes out with its
  // new value.
  if (std::optional<std::string> cookie = call->state.cookie->header()) call->forwarded.cookie = *cookie;
  send_file_call(std::move(call));
}

// Runs once per read and starts the next one itself, until an empty chunk marks the end of the
// stream. Ownership travels through `data`: the unique pointer takes the call back here and
// release() hands it to the next read, so a return in between destroys it.
void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FileCall> call(static_cast<FileCall*>(data));
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (chunk == nullptr) {
    finish_error(call->request, G_IO_ERROR_FAILED,
                 error != nullptr ? error->message : "the upload could not be read");
    if (error != nullptr) g_error_free(error);
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  if (size == 0) {
    g_bytes_unref(chunk);
    send_with_cookie(std::move(call));
    return;
  }
  // Tested before appending, so the buffer never passes the limit: a body of exactly 8388608 bytes
  // is accepted, while one byte more gets a 413 and the rest stays unread.
  if (call->forwarded.body.size() + size > kMaximumForwardedBody) {
    g_bytes_unref(chunk);
    finish_bytes(call->request, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "text/plain; charset=utf-8",
                 "Il file supera la dimensione massima consentita.");
    return;
  }
  call->forwarded.body.append(bytes, size);
  g_bytes_unref(chunk);
  // Fetched first, since release() below empties `call` and the order of arguments is not fixed.
  GInputStream* stream = call->body_stream;
  g_input_stream_read_bytes_async(stream, kReadChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                  call.release());
}

void forward_file_request(SchemeState& state, WebKitURISchemeRequest* request, std::string path) {
  if (!state.files) {
    finish_error(request, G_IO_ERROR_INVALID_ARGUMENT,
                 "the build's server address is no file-service origin");
    return;
  }
  auto call = std::make_unique<FileCall>(state, request, std::move(path));
  // Without a body there is nothing to wait for, so the call is sent at once.
  if (call->body_stream == nullptr) {
    send_with_cookie(std::move(call));
    return;
  }
  GInputStream* stream = call->body_stream;
  g_input_stream_read_bytes_async(stream, kReadChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                  call.release());
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  auto& state = *static_cast<SchemeState*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  // The slash is part of the test, so a longer host that merely begins like the application's is
  // refused.
  if (!uri.starts_with(std::string(config::kAppOrigin) + "/")) {
    finish_error(request, G_IO_ERROR_NOT_FOUND, "unknown host of the application scheme");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  char* decoded = g_uri_unescape_string(raw_path != nullptr ? raw_path : "/", nullptr);
  // A path that does not decode (an escaped NUL) names no file: it gets the document.
  std::string path = decoded != nullptr ? decoded : "/";
  g_free(decoded);
  // The file service's paths are the server's, not the document's (an unknown path of the
  // application otherwise gets the document).
  FileTarget files = file_service_target(path);
  if (files.route == FileRoute::kNotFound) {
    finish_bytes(request, SOUP_STATUS_NOT_FOUND, "text/plain; charset=utf-8", "Not found");
    return;
  }
  if (files.route == FileRoute::kForward) {
    forward_file_request(state, request, std::move(files.path));
    return;
  }
  // Held across both tasks below and dropped at the end of the one on the main thread, as WebKit's
  // callback may return before they run.
  g_object_ref(request);
  state.workers.post([&state, request, path = std::move(path)] {
    // The worker fills it, then the main-thread task keeps its bytes alive until finish_bytes has
    // copied them.
    auto response = std::make_shared<embedded::AssetResponse>();
    const bool found = embedded::answer_request(state.table, path, *response);
    run_on_main([request, response, found] {
      if (!found) {
        finish_error(request, G_IO_ERROR_NOT_FOUND, "the embedded table has no document");
      } else {
        const std::string type(response->content_type);
        finish_bytes(
            request, 200, type,
            std::string_view(reinterpret_cast<const char*>(response->bytes.data()), response->bytes.size()));
      }
      g_object_unref(request);
    });
  });
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const embedded::Table& table, TaskRunner& workers,
                           const std::string& file_service, std::shared_ptr<const FileServiceCookie> cookie) {
  const std::string scheme(config::kAppScheme);
  auto* state = new SchemeState{table, workers, std::nullopt, std::move(cookie)};
  if (!file_service.empty()) state->files.emplace(file_service);
  // GLib owns the state and frees it with the destroy notify.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, state,
                                         [](gpointer data) { delete static_cast<SchemeState*>(data); });
  // The context owns the security manager, so it is not unreferenced here.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vantrel::shell
