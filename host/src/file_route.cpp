/*
 * Decides which requests belong to the server's file service and derives that service's HTTP
 * origin from a configured address. The two public functions are independent: one maps a decoded
 * request path to a forwarding target, the other validates an address and picks http or https.
 * Both work on text alone, without name lookups or shared state. Input that does not fit gives a
 * route other than kForward, or no origin, rather than an exception.
 */
#include "file_route.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantrel {
namespace {

constexpr std::string_view kFilesPath = "/files";

// The lambda takes unsigned char because tolower is undefined for negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The unreserved characters of an address stay; every other byte is escaped.
std::string escape_segment(std::string_view segment) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : segment) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      // The high four bits come first: a space, 0x20, becomes "%20", and the byte 0xC3 becomes
      // "%C3".
      out += kHex[c >> 4U];
      out += kHex[c & 0x0FU];
    }
  }
  return out;
}

bool all_digits(std::string_view text) {
  // The empty check is needed because all_of is true for an empty range; it also makes "host:"
  // with no port digits invalid.
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Expects the host without its port, and an IPv6 address still in its brackets.
bool is_loopback(std::string_view host) {
  const std::string name = lower(host);
  if (name == "localhost" || name == "[::1]") return true;
  // 127.a.b.c with four decimal parts of at most three digits.
  if (!name.starts_with("127.")) return false;
  std::array<std::string_view, 4> parts{};
  std::string_view rest = name;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t dot = rest.find('.');
    // The first three parts must end at a dot and the fourth must not. "127.1" fails at the second
    // part, and "127.0.0.1.example" at the fourth, where another dot follows.
    if ((dot == std::string_view::npos) != (i == parts.size() - 1)) return false;
    parts[i] = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return std::ranges::all_of(parts,
                             [](std::string_view part) { return all_digits(part) && part.size() <= 3; });
}

// A host name, an IPv4 address or a bracketed IPv6 address, then an optional port.
bool valid_authority(std::string_view authority, std::string_view& host) {
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    // A position of 1 means empty brackets, "[]".
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view inside = authority.substr(1, close - 1);
    if (!std::ranges::all_of(inside,
                             [](unsigned char c) { return std::isxdigit(c) != 0 || c == ':' || c == '.'; }))
      return false;
    // The brackets stay in the host: "[::1]:8080" gives host "[::1]" and port "8080".
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return false;
      port = after.substr(1);
      if (!all_digits(port)) return false;
    }
  } else {
    // The first colon splits host and port, so an IPv6 address without brackets fails: "::1"
    // leaves ":1" as the port.
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      if (!all_digits(port)) return false;
    }
    if (host.empty() || !std::ranges::all_of(host, [](unsigned char c) {
          return std::isalnum(c) != 0 || c == '-' || c == '.';
        }))
      return false;
  }
  // The length is tested first, so stoul sees at most five digits and cannot overflow. "65535"
  // passes and "65536" does not.
  return port.empty() || (port.size() <= 5 && std::stoul(std::string(port)) <= 65535);
}

}  // namespace

FileTarget file_service_target(std::string_view decoded) {
  if (decoded == kFilesPath) return {FileRoute::kForward, std::string(kFilesPath)};
  // The size is compared before the character after the prefix is read. "/filesystem" has 's'
  // there and stays with the embedded table.
  if (!decoded.starts_with(kFilesPath) || decoded.size() == kFilesPath.size() ||
      decoded[kFilesPath.size()] != '/')
    return {FileRoute::kNone, {}};
  const std::string_view id = decoded.substr(kFilesPath.size() + 1);
  if (id.empty() || id == "." || id == ".." || id.find('/') != std::string_view::npos)
    return {FileRoute::kNotFound, {}};
  // The id was decoded, so it is escaped again for the server: "/files/a b" is forwarded as
  // "/files/a%20b".
  return {FileRoute::kForward, std::string(kFilesPath) + "/" + escape_segment(id)};
}

std::optional<std::string> file_service_origin(std::string_view address) {
  std::string_view rest = address;
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())) != 0) rest.remove_prefix(1);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())) != 0) rest.remove_suffix(1);
  std::string scheme;
  if (const std::size_t marker = rest.find("://"); marker != std::string_view::npos) {
    scheme = lower(rest.substr(0, marker));
    if (scheme != "ws" && scheme != "wss") return std::nullopt;
    rest.remove_prefix(marker + 3);
  }
  // Just one trailing slash is forgiven; a second one is caught by the next check, along with
  // paths, queries, fragments and credentials.
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.empty() || rest.find_first_of("/?#@") != std::string_view::npos) return std::nullopt;
  std::string_view host;
  if (!valid_authority(rest, host)) return std::nullopt;
  const bool loopback = is_loopback(host);
  if (scheme == "ws" && !loopback) return std::nullopt;
  const bool secure = scheme == "wss" || !loopback;
  return std::string(secure ? "https://" : "http://") + std::string(rest);
}

}  // namespace vantrel
