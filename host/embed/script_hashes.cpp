/*
 * Produces the hash sources that let a content security policy admit known scripts: one function
 * finds the inline script bodies of a page, the other hashes bytes with SHA-256 and wraps the
 * Base64 text in quotes.
 */
#include "script_hashes.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vantrel::embed {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string csp_hash_source(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  // 32 digest bytes become 44 characters, and EVP_EncodeBlock also writes a terminating NUL, hence
  // 45.
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  if (length <= 0) throw std::runtime_error("base64 encoding failed");
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length)) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
  // Folding keeps the length, so offsets found here also fit html, from which the bodies are cut
  // because the hash needs their original letter case.
  const std::string folded = lower(html);
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    const std::size_t tag_end = folded.find('>', at);
    if (tag_end == std::string::npos) break;
    const std::string_view tag(folded.data() + at, tag_end - at);
    const std::size_t close = folded.find("</script", tag_end);
    if (close == std::string::npos) break;
    const bool external = tag.find(" src=") != std::string_view::npos ||
                          tag.find("\tsrc=") != std::string_view::npos ||
                          tag.find("\nsrc=") != std::string_view::npos;
    if (!external) scripts.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
    // Resuming at the closing tag skips any "<script" text inside the body.
    at = close;
  }
  return scripts;
}

}  // namespace vantrel::embed
