#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The server's file service shares the interface's origin: "/files" takes uploads and
// "/files/<id>" answers one stored file. Everything else of the origin is the embedded table's.
enum class FileRoute {
  kNone,      // not the file service: the embedded table answers
  kForward,   // forwarded to the server's file service as `path`
  kNotFound,  // under "/files" but naming no file the service could hold
};

struct FileTarget {
  FileRoute route = FileRoute::kNone;
  std::string path;  // the server's path, escaped again
};

// `decoded` is the request's path with its escapes resolved. An id holding a slash, or one that is
// "." or "..", would name another path of the server once escaped differently, so it is refused here.
FileTarget file_service_target(std::string_view decoded);

// The HTTP origin of the server at `address` (host and port, optionally "ws://" or "wss://"), chosen
// as the interface chooses its WebSocket: plain http only for a loopback host, https for any other
// or when "wss" is asked. Nothing for an address that is not a host and port, holds credentials or a
// path, or asks "ws" for a host that is not a loopback address.
std::optional<std::string> file_service_origin(std::string_view address);

}  // namespace vantrel
