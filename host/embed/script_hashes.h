#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::embed {

// "'sha256-" + Base64 of the SHA-256 digest + "'": the form of a content-security-policy hash source.
[[nodiscard]] std::string csp_hash_source(std::string_view bytes);

// The bodies of the inline scripts of an HTML document (script elements without a src attribute).
[[nodiscard]] std::vector<std::string> inline_scripts(std::string_view html);

}  // namespace vantrel::embed
