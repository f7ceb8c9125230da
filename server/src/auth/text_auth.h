#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The text authentication step: the client's one text message and the server's one text reply.
namespace peer::auth {

using Digest = std::array<std::uint8_t, 32>;

enum class Outcome { ok, wrong_login, lag, expired, client };

struct Reply {
  Outcome outcome = Outcome::client;
  std::string text;      // "OK", "ERR_CLIENT_WRONG_LOGIN", "ERR_CLIENT_LAG:<counter>", ...
  std::string username;  // the name the message carried (empty when it could not be read)
};

// A request made in the last hour that arrives this long after the hour turned is reported as
// expired (the client retries at once with a fresh counter); any other difference is a lagging clock.
inline constexpr std::int64_t kExpiryGraceMs = 60'000;
inline constexpr std::int64_t kHourMs = 3'600'000;

using DigestLookup = std::function<std::optional<Digest>(std::string_view username)>;

[[nodiscard]] Reply check_message(std::string_view message, std::int64_t now_ms, const DigestLookup& lookup);

// The message a client sends for a counter and a password digest (tests and tools build logins with it).
[[nodiscard]] std::string make_message(std::uint64_t counter, const Digest& digest,
                                       std::string_view username);

[[nodiscard]] Digest sha256(std::string_view text);
[[nodiscard]] std::optional<Digest> parse_digest(std::string_view hex);
[[nodiscard]] std::string hex(const std::uint8_t* bytes, std::size_t size);

}  // namespace peer::auth
