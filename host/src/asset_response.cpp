/*
 * Answers requests from an embedded table and decides the content type of what it found.
 * answer_request tries a fixed list of table paths and stops at the first hit; content_type_for
 * then judges that path and its bytes, by name for SVG, by leading bytes next, and by extension
 * last.
 */
#include "asset_response.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vantrel::embedded {
namespace {

bool starts_with_bytes(std::span<const unsigned char> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// An HTML document: optional byte-order mark and white space, then "<!doctype html" or "<html".
bool looks_like_html(std::span<const unsigned char> bytes) {
  size_t i = 0;
  // The mark is three bytes long and matched in full, so i never passes the end and the
  // subtraction below cannot wrap.
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) i = 3;
  while (i < bytes.size() && std::isspace(bytes[i]) != 0) ++i;
  for (std::string_view marker : {std::string_view("<!doctype html"), std::string_view("<html")}) {
    if (bytes.size() - i < marker.size()) continue;
    bool same = true;
    for (size_t k = 0; k < marker.size() && same; ++k) {
      // Only the document's bytes are folded, so the markers must stay in lower case.
      same = std::tolower(bytes[i + k]) == marker[k];
    }
    if (same) return true;
  }
  return false;
}

std::string_view by_signature(std::span<const unsigned char> bytes) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the full literal length. Without it the TrueType signature below, which
  // begins with a NUL, would become an empty prefix and match every file.
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_bytes(bytes, "wOFF"sv) || starts_with_bytes(bytes, "wOF2"sv))
    return "application/font-woff";
  if (starts_with_bytes(bytes, "\x00\x01\x00\x00"sv) || starts_with_bytes(bytes, "OTTO"sv) ||
      starts_with_bytes(bytes, "true"sv)) {
    return "application/font-sfnt";
  }
  if (looks_like_html(bytes)) return "text/html";
  return {};
}

std::string_view by_extension(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".html", "text/html"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".txt", "text/plain"},
      {".csv", "text/csv"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (ends_with(path, extension)) return type;
  }
  return "text/html";
}

}  // namespace

std::string_view content_type_for(std::string_view path, std::span<const unsigned char> bytes) {
  if (ends_with(path, ".svg")) return "image/svg+xml";
  // Content wins over the extension: a .txt file that starts with "<html" is served as text/html.
  if (auto type = by_signature(bytes); !type.empty()) return type;
  return by_extension(path);
}

bool answer_request(const Table& table, std::string_view request_path, AssetResponse& out) {
  std::string path(request_path.substr(request_path.starts_with('/') ? 1 : 0));
  // Both an empty path and "/" ask for the start page.
  if (path.empty()) path = "index.html";
  // "/about" tries "/about", "/about.html", "/about/index.html" and then "/index.html", so an
  // unknown path still receives the start page.
  const std::array<std::string, 4> candidates{"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                              "/index.html"};
  for (const auto& candidate : candidates) {
    if (read_file(table, candidate, out.bytes)) {
      out.path = candidate;
      // The type follows the file that answered, not the request: a missing "/x.js" that falls
      // back to the start page is not labelled as JavaScript.
      out.content_type = content_type_for(candidate, out.bytes);
      return true;
    }
  }
  return false;
}

}  // namespace vantrel::embedded
