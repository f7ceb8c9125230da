/*
 * Runs FileServiceForwarder against a real libsoup server on a loopback port, inside the test's
 * own thread. The fixture starts the server, and forward() turns the main loop, which drives both
 * the server's handler and the forwarder until the answer arrives. serve() notes each request in
 * `seen_` and picks its response by path, so a test can check both ends: what the service received
 * and what the caller got back.
 */
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <optional>
#include <string>

#include "file_forward.h"

namespace vantrel::shell {
namespace {

// What the stand-in file service saw of the last request.
struct Seen {
  // The strings describe the latest request only, while `requests` keeps counting across a test.
  std::string method, path, cookie, content_type, body;
  int requests = 0;
};

void serve(SoupServer* /*server*/, SoupServerMessage* message, const char* path, GHashTable* /*query*/,
           gpointer data) {
  auto& seen = *static_cast<Seen*>(data);
  ++seen.requests;
  seen.method = soup_server_message_get_method(message);
  seen.path = path;
  SoupMessageHeaders* in = soup_server_message_get_request_headers(message);
  // libsoup returns null for a missing header, which must not be assigned to a std::string. An
  // absent header and an empty one therefore look the same in `seen`.
  const char* cookie = soup_message_headers_get_one(in, "Cookie");
  seen.cookie = cookie != nullptr ? cookie : "";
  const char* type = soup_message_headers_get_one(in, "Content-Type");
  seen.content_type = type != nullptr ? type : "";
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  // The length is passed along so that a body containing zero bytes is stored whole.
  seen.body.assign(body->data != nullptr ? body->data : "", static_cast<std::size_t>(body->length));
  SoupMessageHeaders* out = soup_server_message_get_response_headers(message);
  if (seen.path == "/files") {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "0123abcd", 8);
  } else if (seen.path == "/files/0123abcd") {
    soup_message_headers_append(out, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(out, "Cache-Control", "no-store");
    // Present so that the test can prove it is held back from the answer's headers.
    soup_message_headers_append(out, "Set-Cookie", "other=1");
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    // The literal contains a zero byte, so its size comes from sizeof, less one for the
    // terminator: 13 bytes. strlen would stop after 8.
    static constexpr char kPng[] = "\x89PNG\r\n\x1a\n\0rest";
    soup_server_message_set_response(message, "image/png", SOUP_MEMORY_COPY, kPng, sizeof kPng - 1);
  } else if (seen.path == "/files/moved") {
    soup_message_headers_append(out, "Location", "/files/0123abcd");
    soup_server_message_set_status(message, SOUP_STATUS_FOUND, nullptr);
  } else {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
  }
}

class FileForward : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, so parallel runs do not collide. The chosen port is
  // known only after listening and is then read back from the server's URIs. A failed assertion
  // here keeps the test body from running.
  void SetUp() override {
    server_ = soup_server_new(nullptr, nullptr);
    // The null path registers serve() for every path, and `seen_` reaches it as the user data.
    soup_server_add_handler(server_, nullptr, serve, &seen_, nullptr);
    GError* error = nullptr;
    ASSERT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error))
        << (error != nullptr ? error->message : "");
    GSList* uris = soup_server_get_uris(server_);
    origin_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    // The caller owns both the list and its URIs, so each element is released along with the list.
    g_slist_free_full(uris, [](gpointer uri) { g_uri_unref(static_cast<GUri*>(uri)); });
  }
  void TearDown() override {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  // Runs the main loop until the forwarder has answered.
  ForwardedAnswer forward(FileServiceForwarder& forwarder, const ForwardedRequest& request) {
    // The callback captures this local by reference, which holds because the function does not
    // return before the callback has run. It also means the forwarder has to answer on failure as
    // well, or the blocking loop never ends.
    std::optional<ForwardedAnswer> answer;
    forwarder.forward(request, [&answer](ForwardedAnswer a) { answer = std::move(a); });
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    return *answer;
  }

  SoupServer* server_ = nullptr;
  std::string origin_;
  Seen seen_;
};

TEST_F(FileForward, PassesAnUploadWholeWithItsCookieAndAnswersTheServersText) {
  FileServiceForwarder forwarder(origin_);
  std::string body = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.png\"\r\n\r\n";
  // The explicit length of 7 carries the zero byte after PNG into the body. Comparing `seen_.body`
  // with it below would reveal an upload cut off at that byte.
  body += std::string("\x89PNG\0\x01\x02", 7) + "\r\n--b--\r\n";
  const ForwardedAnswer answer =
      forward(forwarder, {"POST", "/files", "multipart/form-data; boundary=b", "AUTH=t:99", body});
  EXPECT_EQ(answer.error, "");
  EXPECT_EQ(answer.status, SOUP_STATUS_OK);
  EXPECT_EQ(answer.body, "0123abcd");
  EXPECT_EQ(answer.content_type, "text/plain");
  EXPECT_EQ(seen_.method, "POST");
  EXPECT_EQ(seen_.path, "/files");
  EXPECT_EQ(seen_.cookie, "AUTH=t:99");
  EXPECT_EQ(seen_.content_type, "multipart/form-data; boundary=b");
  EXPECT_EQ(seen_.body, body);
}

TEST_F(FileForward, AnswersAFileWithItsTypeBytesAndTheServersRulesOnly) {
  FileServiceForwarder forwarder(origin_);
  const ForwardedAnswer answer = forward(forwarder, {"GET", "/files/0123abcd", "", "AUTH=t:99", ""});
  EXPECT_EQ(answer.status, SOUP_STATUS_OK);
  EXPECT_EQ(answer.content_type, "image/png");
  EXPECT_EQ(answer.body, std::string("\x89PNG\r\n\x1a\n\0rest", 13));
  // The whole list is compared, order included, so any further header in the answer, Set-Cookie
  // among them, fails the test.
  const std::vector<std::pair<std::string, std::string>> rules = {{"X-Content-Type-Options", "nosniff"},
                                                                  {"Cache-Control", "no-store"}};
  EXPECT_EQ(answer.headers, rules);  // no cookie of the server reaches the page
  EXPECT_EQ(seen_.method, "GET");
  EXPECT_EQ(seen_.body, "");
}

TEST_F(FileForward, KeepsTheServersRefusalsAndRedirectsAsTheyAre) {
  FileServiceForwarder forwarder(origin_);
  EXPECT_EQ(forward(forwarder, {"GET", "/files/unknown", "", "", ""}).status, SOUP_STATUS_NOT_FOUND);
  EXPECT_EQ(seen_.cookie, "");  // none given, none sent
  // Following the redirect would have given status 200 and a third request. Status 302 and a count
  // of 2, one for the unknown file and one for this, show that the page gets the redirect itself.
  const ForwardedAnswer moved = forward(forwarder, {"GET", "/files/moved", "", "", ""});
  EXPECT_EQ(moved.status, SOUP_STATUS_FOUND);
  EXPECT_EQ(seen_.requests, 2);
}

TEST_F(FileForward, ReportsAServerThatCannotBeReached) {
  const std::string gone = origin_;
  // Closing the listener leaves `origin_` naming a port where nothing answers. That failure is
  // told apart from a refusal by the server: `error` is filled and the status stays 0, whereas a
  // 404 arrives as a status.
  soup_server_disconnect(server_);
  FileServiceForwarder forwarder(gone, 5);
  const ForwardedAnswer answer = forward(forwarder, {"GET", "/files/0123abcd", "", "", ""});
  EXPECT_NE(answer.error, "");
  EXPECT_EQ(answer.status, 0U);
  EXPECT_EQ(seen_.requests, 0);
}

}  // namespace
}  // namespace vantrel::shell
