/*
 * Relays one HTTP request at a time per call through a shared libsoup session and reports the
 * outcome to a callback. forward() builds the message and packs it with the callback into a
 * Pending, which libsoup carries as user data to on_answer. That function takes the Pending back,
 * fills a ForwardedAnswer and frees everything once the callback has returned. Several requests
 * may be in flight together, as each has its own Pending.
 */
#include "file_forward.h"

#include <array>
#include <memory>

namespace vantrel::shell {
namespace {

// The answer headers the page sees besides status and type: the server's no-sniffing and caching rules.
constexpr std::array<const char*, 2> kAnswerHeaders = {"X-Content-Type-Options", "Cache-Control"};

// One request in flight: it holds the session and takes the message.
struct Pending {
  // The session gets an extra reference, so a request in flight outlives the forwarder; the
  // message's reference is taken over from the caller, not added.
  Pending(SoupSession* s, SoupMessage* m, std::function<void(ForwardedAnswer)> d)
      : session(SOUP_SESSION(g_object_ref(s))), message(m), done(std::move(d)) {}
  SoupSession* session;
  SoupMessage* message;
  std::function<void(ForwardedAnswer)> done;
  ~Pending() {
    g_object_unref(message);
    g_object_unref(session);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
};

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership back from the raw pointer, so each path out of this function releases the
  // request.
  const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  ForwardedAnswer answer;
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  // No bytes means the exchange itself failed, and the status stays 0. An HTTP error such as 404
  // still has bytes and takes the other branch.
  if (bytes == nullptr) {
    answer.error = error != nullptr ? error->message : "the file service did not answer";
    if (error != nullptr) g_error_free(error);
  } else {
    answer.status = soup_message_get_status(pending->message);
    SoupMessageHeaders* headers = soup_message_get_response_headers(pending->message);
    // Without a parameter table only the bare type is returned: "text/html; charset=utf-8" gives
    // "text/html".
    const char* type = soup_message_headers_get_content_type(headers, nullptr);
    if (type != nullptr) answer.content_type = type;
    for (const char* name : kAnswerHeaders) {
      if (const char* value = soup_message_headers_get_one(headers, name); value != nullptr)
        answer.headers.emplace_back(name, value);
    }
    gsize size = 0;
    const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty GBytes may hand out a null pointer, which std::string::assign does not accept.
    answer.body.assign(data_bytes != nullptr ? data_bytes : "", size);
    g_bytes_unref(bytes);
  }
  pending->done(std::move(answer));
}

}  // namespace

FileServiceForwarder::FileServiceForwarder(std::string origin, guint timeout_seconds)
    : origin_(std::move(origin)),
      session_(soup_session_new_with_options("timeout", timeout_seconds, "idle-timeout", timeout_seconds,
                                             nullptr)) {}

FileServiceForwarder::~FileServiceForwarder() { g_object_unref(session_); }

void FileServiceForwarder::forward(const ForwardedRequest& request,
                                   std::function<void(ForwardedAnswer)> done) {
  const std::string uri = origin_ + request.path;
  SoupMessage* message = soup_message_new(request.method.c_str(), uri.c_str());
  // An address that does not parse is answered here, so the callback can run before forward()
  // returns.
  if (message == nullptr) {
    ForwardedAnswer answer;
    answer.error = "the file service's address is invalid: " + uri;
    done(std::move(answer));
    return;
  }
  // A redirect is handed back as the answer, with its 3xx status.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  if (!request.cookie.empty()) soup_message_headers_replace(headers, "Cookie", request.cookie.c_str());
  // An empty body with a content type is still set, so that the type reaches the server.
  if (!request.body.empty() || !request.content_type.empty()) {
    // g_bytes_new copies the body, so the request need not live until the answer.
    GBytes* body = g_bytes_new(request.body.data(), request.body.size());
    soup_message_set_request_body_from_bytes(
        message, request.content_type.empty() ? nullptr : request.content_type.c_str(), body);
    g_bytes_unref(body);
  }
  // Freed by on_answer, which libsoup calls once for success and failure alike.
  auto* pending = new Pending(session_, message, std::move(done));
  soup_session_send_and_read_async(session_, message, G_PRIORITY_DEFAULT, nullptr, on_answer, pending);
}

}  // namespace vantrel::shell
