#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/text_auth.h"
#include "store/database.h"

// The users area: accounts with their password digests and permission flags, and each user's own
// profile (full name and picture). Mutations run in one transaction each and throw Refusal.
namespace peer::store {

struct User {
  std::uint32_t id = 0;
  std::string username;
  auth::Digest digest{};
  std::vector<std::string> permissions;  // dotted flag names; "*" grants every flag
};

struct Profile {
  std::string nominativo;
  std::optional<std::vector<std::uint8_t>> picture;  // PNG bytes
};

namespace users {

std::optional<User> find(Database& db, std::string_view username);
// A user without a stored profile has an empty one.
Profile profile(Database& db, std::uint32_t user_id);
// None removes the picture; the full name stays.
void set_picture(Database& db, std::uint32_t user_id,
                 const std::optional<std::vector<std::uint8_t>>& picture);
// Replaces the digest when `current` is the stored one; otherwise refuses and keeps it.
void change_password(Database& db, std::uint32_t user_id, const auth::Digest& current,
                     const auth::Digest& next);

}  // namespace users

}  // namespace peer::store
