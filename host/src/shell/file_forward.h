#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::shell {

// One request of the interface for the server's file service.
struct ForwardedRequest {
  std::string method;
  std::string path;          // the server's path (see file_service_target)
  std::string content_type;  // of the body; empty for none
  std::string cookie;        // the request's Cookie header; empty for none
  std::string body;
};

// The server's answer, or `error` when none came (the server unreachable, the time out).
struct ForwardedAnswer {
  guint status = 0;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // the ones the page is given too
  std::string body;
  std::string error;
};

// Sends file-service requests to one server over HTTP on the main loop, without following redirects
// (the answer is the configured server's own) and without keeping cookies of its own.
class FileServiceForwarder {
 public:
  explicit FileServiceForwarder(std::string origin, guint timeout_seconds = 60);
  ~FileServiceForwarder();
  FileServiceForwarder(const FileServiceForwarder&) = delete;
  FileServiceForwarder& operator=(const FileServiceForwarder&) = delete;

  // `done` runs once, on the main loop.
  void forward(const ForwardedRequest& request, std::function<void(ForwardedAnswer)> done);

 private:
  std::string origin_;
  SoupSession* session_;
};

}  // namespace vantrel::shell
