/*
 * Table-driven checks of two decisions: which request paths go to the file service, and which
 * origin that service has for a configured address. file_service_target maps a decoded path to a
 * route and, when forwarding, to a newly escaped path. file_service_origin turns an address into
 * an http or https origin, or into nullopt if it is refused. Each failure prints the input that
 * caused it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "file_route.h"

namespace vantrel {
namespace {

// `decoded` has already been unescaped once. `path` is filled only for kForward and is empty for
// the other two routes.
struct RouteCase {
  const char* decoded;
  FileRoute route;
  const char* path;
};

TEST(FileRoute, SendsOnlyTheFileServicePathsToTheServer) {
  // Because the input is decoded, the percent sign in "/files/a%2Fb" is a literal character and
  // becomes "%25", giving "a%252Fb"; left alone, the server would decode it to a slash. Dot
  // segments, an empty id and a second segment are not found rather than passed to the embedded
  // table. "/filesystem" merely shares the prefix and is not claimed.
  for (const RouteCase& c : {
           RouteCase{"/files", FileRoute::kForward, "/files"},
           RouteCase{"/files/0123456789abcdef0123456789abcdef", FileRoute::kForward,
                     "/files/0123456789abcdef0123456789abcdef"},
           // An id is one segment, escaped again as the server reads it.
           RouteCase{"/files/abc 1", FileRoute::kForward, "/files/abc%201"},
           RouteCase{"/files/a%2Fb", FileRoute::kForward, "/files/a%252Fb"},
           RouteCase{"/files/..", FileRoute::kNotFound, ""},
           RouteCase{"/files/.", FileRoute::kNotFound, ""},
           RouteCase{"/files/", FileRoute::kNotFound, ""},
           RouteCase{"/files/../control/upload", FileRoute::kNotFound, ""},
           RouteCase{"/files/a/b", FileRoute::kNotFound, ""},
           // The rest of the origin stays the embedded table's.
           RouteCase{"/filesystem", FileRoute::kNone, ""},
           RouteCase{"/index.html", FileRoute::kNone, ""},
           RouteCase{"/", FileRoute::kNone, ""},
           RouteCase{"/control/upload", FileRoute::kNone, ""},
           RouteCase{"/Files", FileRoute::kNone, ""},
       }) {
    const FileTarget target = file_service_target(c.decoded);
    EXPECT_EQ(target.route, c.route) << c.decoded;
    EXPECT_EQ(target.path, c.path) << c.decoded;
  }
}

TEST(FileRoute, ChoosesTheServersOriginAsTheInterfaceChoosesItsSocket) {
  const std::optional<std::string> invalid;
  for (const auto& [address, origin] :
       std::initializer_list<std::pair<const char*, std::optional<std::string>>>{
           {"127.0.0.1:8787", "http://127.0.0.1:8787"},
           {" 127.0.0.1:8787/ ", "http://127.0.0.1:8787"},
           {"localhost:9000", "http://localhost:9000"},
           {"[::1]:8787", "http://[::1]:8787"},
           {"ws://127.0.0.2:8787/", "http://127.0.0.2:8787"},
           {"wss://127.0.0.1:8787", "https://127.0.0.1:8787"},
           {"WSS://server.example:443", "https://server.example:443"},
           // Any host that is not a loopback address is reached over TLS.
           {"server.example:8787", "https://server.example:8787"},
           {"127.0.0.1.example:8787", "https://127.0.0.1.example:8787"},
           {"ws://server.example:8787", invalid},
           {"http://127.0.0.1:8787", invalid},
           {"127.0.0.1:8787/other", invalid},
           {"user:pw@127.0.0.1:8787", invalid},
           {"127.0.0.1:port", invalid},
           {"127.0.0.1:65536", invalid},
           {"", invalid},
           {"[::1", invalid},
       }) {
    EXPECT_EQ(file_service_origin(address), origin) << address;
  }
}

}  // namespace
}  // namespace vantrel
