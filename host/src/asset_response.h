#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_files.h"

namespace vantrel::embedded {

struct AssetResponse {
  std::string path;  // the table path that answered
  std::vector<unsigned char> bytes;
  std::string_view content_type;
};

// Answers one request path of the application origin: the exact file, then path + ".html",
// path + "/index.html", then "/index.html". Returns false only for a table without "/index.html".
[[nodiscard]] bool answer_request(const Table& table, std::string_view request_path, AssetResponse& out);

// ".svg" by name; otherwise by leading signature (PNG, WOFF/WOFF2, TrueType/OpenType, HTML);
// otherwise by extension, and "text/html" for any other extension.
[[nodiscard]] std::string_view content_type_for(std::string_view path, std::span<const unsigned char> bytes);

}  // namespace vantrel::embedded
