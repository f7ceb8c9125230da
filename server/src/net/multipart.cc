/*
 * Splits a multipart/form-data body into parts without copying their contents. boundary_of takes
 * the boundary from the content type, and read then walks the body from one delimiter to the next,
 * parsing the headers of the part between them. Both use the same parameter parser, since a
 * content type and a Content-Disposition share one syntax. Inside, a malformed body is reported by
 * throwing Malformed, which read turns into the text it returns.
 */
#include "net/multipart.h"

#include <algorithm>
#include <cctype>

namespace peer::net::multipart {

namespace {

constexpr std::string_view kCrlf = "\r\n";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool same_text(std::string_view a, std::string_view b) {
  // The casts matter: tolower is undefined for a negative char, which bytes above 127 can be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The parameters after a header's first value ("form-data; name=\"file\""): key (lower case) and value,
// quotes removed. A quote inside a quoted value may be escaped with a backslash.
std::vector<std::pair<std::string, std::string>> parameters(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = text.find(';');
  // At the top of a pass `at` stands on the ';' before the next parameter.
  while (at != std::string_view::npos && at < text.size()) {
    ++at;
    const auto equals = text.find('=', at);
    // Text without a further '=' ends the reading, as after a trailing ';'. Parameters already
    // read are kept.
    if (equals == std::string_view::npos) break;
    std::string key(trimmed(text.substr(at, equals - at)));
    std::ranges::transform(key, key.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t value_at = equals + 1;
    while (value_at < text.size() && (text[value_at] == ' ' || text[value_at] == '\t')) ++value_at;
    std::string value;
    if (value_at < text.size() && text[value_at] == '"') {
      std::size_t i = value_at + 1;
      for (; i < text.size() && text[i] != '"'; ++i) {
        // Steps over the backslash, so an escaped quote is stored as a plain one and does not end
        // the value.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value.push_back(text[i]);
      }
      // The search resumes at the closing quote, so name="a;b" keeps its semicolon.
      at = text.find(';', i);
    } else {
      const auto end = text.find(';', value_at);
      value =
          std::string(trimmed(text.substr(value_at, end == std::string_view::npos ? end : end - value_at)));
      at = end;
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

std::string_view first_value(std::string_view text) { return trimmed(text.substr(0, text.find(';'))); }

// Thrown by the functions below and caught in read, so it does not leave this namespace.
struct Malformed {
  std::string reason;
};

// Reads one part's header lines into `part`.
void read_headers(std::string_view headers, Part& part) {
  bool disposition = false;
  while (!headers.empty()) {
    const auto end = headers.find(kCrlf);
    const std::string_view line = headers.substr(0, end);
    // The last line has no line break, since the caller cuts the headers off before the blank
    // line.
    headers = end == std::string_view::npos ? std::string_view{} : headers.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) throw Malformed{"a part's header line has no name"};
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = line.substr(colon + 1);
    // Headers may come in any order, and names other than these two are ignored.
    if (same_text(name, "Content-Disposition")) {
      if (!same_text(first_value(value), "form-data")) throw Malformed{"a part is not form data"};
      disposition = true;
      for (auto& [key, text] : parameters(value)) {
        if (key == "name") {
          part.name = std::move(text);
        } else if (key == "filename") {
          part.filename = std::move(text);
        }
      }
    } else if (same_text(name, "Content-Type")) {
      part.content_type = std::string(trimmed(value));
    }
  }
  if (!disposition) throw Malformed{"a part has no Content-Disposition"};
}

std::vector<Part> read_parts(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  // Content ends at the line break before a delimiter, so that break belongs to the delimiter and
  // not to the part.
  const std::string next_delimiter = std::string(kCrlf) + delimiter;
  std::size_t at = 0;
  if (!body.starts_with(delimiter)) {
    // A preamble before the first boundary is allowed and ignored.
    const auto found = body.find(next_delimiter);
    if (found == std::string_view::npos) throw Malformed{"the body holds no boundary"};
    // Skips the line break, leaving `at` on the dashes, where each pass of the loop below expects
    // it.
    at = found + 2;
  }
  std::vector<Part> parts;
  for (;;) {
    std::size_t after = at + delimiter.size();
    // Two dashes after the boundary close the body; whatever follows them is ignored.
    if (body.substr(after, 2) == "--") return parts;
    // Transport padding may follow a boundary before its line ends.
    while (after < body.size() && (body[after] == ' ' || body[after] == '\t')) ++after;
    if (body.substr(after, 2) != kCrlf) throw Malformed{"a boundary line does not end"};
    // Tested before another part is read: sixteen parts pass and a seventeenth is refused.
    if (parts.size() == kMaximumParts) throw Malformed{"too many parts"};
    const std::size_t headers_at = after + 2;
    // With no headers the blank line starts right here, and the search below would run on into the
    // content for a later one.
    if (body.substr(headers_at, 2) == kCrlf) throw Malformed{"a part has no Content-Disposition"};
    const auto headers_end = body.find("\r\n\r\n", headers_at);
    if (headers_end == std::string_view::npos || headers_end - headers_at > kMaximumHeaderBytes)
      throw Malformed{"a part's headers do not end"};
    Part part;
    read_headers(body.substr(headers_at, headers_end - headers_at), part);
    const std::size_t content_at = headers_end + 4;
    // An empty part gives content_end equal to content_at, and so an empty view.
    const auto content_end = body.find(next_delimiter, content_at);
    if (content_end == std::string_view::npos) throw Malformed{"a part does not end"};
    part.body = body.substr(content_at, content_end - content_at);
    parts.push_back(std::move(part));
    at = content_end + 2;
  }
}

}  // namespace

std::optional<std::string> boundary_of(std::string_view content_type) {
  if (!same_text(first_value(content_type), "multipart/form-data")) return std::nullopt;
  for (auto& [key, value] : parameters(content_type)) {
    // A boundary is 1 to 70 characters (RFC 2046).
    if (key == "boundary" && !value.empty() && value.size() <= 70) return std::move(value);
  }
  return std::nullopt;
}

std::variant<std::vector<Part>, std::string> read(std::string_view body, std::string_view boundary) {
  // An empty boundary would make the delimiter a bare "--", which ordinary content can hold.
  if (boundary.empty()) return std::string("the boundary is empty");
  try {
    return read_parts(body, boundary);
  } catch (const Malformed& malformed) {
    return malformed.reason;
  }
}

}  // namespace peer::net::multipart
