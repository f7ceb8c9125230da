/*
 * Builds and checks the login message: 16 hex digits of an hour counter, 64 hex digits of an
 * HMAC-SHA256 tag, then the username up to the end. The tag is computed from the counter and the
 * SHA-256 digest of the password, so the server needs the digest but not the password.
 * check_message tests the form first, then the counter against the server's hour, and only then
 * looks up the user and compares tags.
 */
#include "auth/text_auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include "flatweave/message.h"

namespace peer::auth {

namespace {

// Two digits make a byte, so these must stay twice the sizes of the counter (8) and tag (32)
// arrays in check_message.
constexpr std::size_t kCounterDigits = 16;
constexpr std::size_t kTagDigits = 64;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes text.size() / 2 bytes, so out must have that room. An odd last digit would be ignored,
// hence callers fix the length first. On false, out may be partly filled. Example: "4f" gives 4 <<
// 4 | 15 = 79.
bool parse_hex(std::string_view text, std::uint8_t* out, bool lower_case_only = false) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower_case_only && text[i] >= 'A' && text[i] <= 'F') return false;
  }
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    const int hi = hex_value(text[2 * i]);
    const int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// The counter is the HMAC key and the digest is the data; both sides must keep that order or no
// tag will match. Taking the array by reference makes sizeof give its 8 bytes.
Digest tag_for(const std::uint8_t (&counter)[8], const Digest& digest) {
  Digest tag{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), counter, sizeof counter, digest.data(), digest.size(), tag.data(), &length);
  return tag;
}

Reply reply(Outcome outcome, std::string text, std::string username = {}) {
  return Reply{outcome, std::move(text), std::move(username)};
}

}  // namespace

std::string hex(const std::uint8_t* bytes, std::size_t size) {
  static const char* const digits = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

Digest sha256(std::string_view text) {
  Digest d{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d.data());
  return d;
}

// The length test comes first because parse_hex would write past the 32 bytes for a longer text.
// Upper-case digits are accepted here, unlike in a login message.
std::optional<Digest> parse_digest(std::string_view text) {
  Digest d{};
  if (text.size() != 64 || !parse_hex(text, d.data())) return std::nullopt;
  return d;
}

std::string make_message(std::uint64_t counter, const Digest& digest, std::string_view username) {
  std::uint8_t bytes[8];
  // Highest byte first: counter 258 becomes 0000000000000102. check_message rebuilds the number in
  // the same order.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(counter >> (56 - 8 * i));
  const Digest tag = tag_for(bytes, digest);
  return hex(bytes, 8) + hex(tag.data(), tag.size()) + std::string(username);
}

Reply check_message(std::string_view message, std::int64_t now_ms, const DigestLookup& lookup) {
  // With <= at least one byte of username is required: 80 characters are refused, 81 go on. It
  // also keeps the substr calls below in range.
  if (message.size() <= kCounterDigits + kTagDigits) return reply(Outcome::client, "ERR_CLIENT");
  std::uint8_t counter[8];
  std::uint8_t tag[32];
  // A client writes lower-case digits; any other spelling is not its message.
  if (!parse_hex(message.substr(0, kCounterDigits), counter, true) ||
      !parse_hex(message.substr(kCounterDigits, kTagDigits), tag, true)) {
    return reply(Outcome::client, "ERR_CLIENT");
  }
  const std::string_view name = message.substr(kCounterDigits + kTagDigits);
  const auto* name_bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  if (flatweave::find_invalid_utf8({name_bytes, name.size()}) >= 0)
    return reply(Outcome::client, "ERR_CLIENT");
  std::string username(name);

  std::uint64_t sent = 0;
  for (const std::uint8_t b : counter) sent = sent << 8 | b;
  const auto expected = static_cast<std::uint64_t>(now_ms / kHourMs);
  if (sent != expected) {
    // At now_ms 7,230,000 the expected counter is 2 and 30,000 ms of the hour have passed, so a
    // message with 1 is expired. At 7,260,000 the remainder is 60,000, no longer under the limit,
    // and the same message gets "ERR_CLIENT_LAG:2".
    if (sent + 1 == expected && now_ms % kHourMs < kExpiryGraceMs) {
      return reply(Outcome::expired, "ERR_CLIENT_LOGIN_EXP", std::move(username));
    }
    return reply(Outcome::lag, "ERR_CLIENT_LAG:" + std::to_string(expected), std::move(username));
  }
  // An unknown user costs the same HMAC and comparison as a wrong password, so that the time of the
  // reply does not tell which user names exist.
  static const Digest kUnknownUserDigest = sha256("unknown user");
  const std::optional<Digest> digest = lookup(username);
  const Digest wanted = tag_for(counter, digest ? *digest : kUnknownUserDigest);
  // CRYPTO_memcmp takes a time that does not depend on where the bytes differ, which memcmp does
  // not promise.
  const bool matches = CRYPTO_memcmp(wanted.data(), tag, sizeof tag) == 0;
  // The missing digest must be tested as well: for an unknown name, a tag made from
  // kUnknownUserDigest would match.
  if (!digest || !matches) {
    return reply(Outcome::wrong_login, "ERR_CLIENT_WRONG_LOGIN", std::move(username));
  }
  return reply(Outcome::ok, "OK", std::move(username));
}

}  // namespace peer::auth
