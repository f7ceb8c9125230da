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
  std::string username;
  std::string nominativo;
  std::optional<std::vector<std::uint8_t>> picture;  // PNG bytes
};

// An account as user management edits it (no password).
struct UserRecord {
  std::uint32_t id = 0;  // 0 for a new user
  std::string username;
  std::string full_name;
  bool allow_global_statistics = false;
  std::vector<std::string> permissions;  // dotted flag names, "*" for every flag
};

// One node of the permission tree as the server names it.
struct PermissionNode {
  std::uint32_t id = 0;
  std::optional<std::uint32_t> parent;
  std::string label;
  std::string value;  // the bit's index as text; empty for a group
};

namespace users {

// The account a login names, compared exactly.
std::optional<User> find(Database& db, std::string_view username);
std::optional<User> find(Database& db, std::uint32_t user_id);
// Whether the user holds the dotted flag (or "*").
bool grants(const User& user, std::string_view permission);

// The user's own profile: names from the account, and the picture when one is stored.
Profile profile(Database& db, std::uint32_t user_id);
// None removes the picture; the full name stays.
void set_picture(Database& db, std::uint32_t user_id,
                 const std::optional<std::vector<std::uint8_t>>& picture);
// Replaces the digest when `current` is the stored one; otherwise refuses and keeps it.
void change_password(Database& db, std::uint32_t user_id, const auth::Digest& current,
                     const auth::Digest& next);

// User management. Refusals carry Italian messages for the client.
std::optional<UserRecord> record(Database& db, std::uint32_t user_id);
// Refuses a blank username or full name, a username another account has (compared without case), and a
// record that names no user. Both trim the names.
std::uint32_t insert(Database& db, UserRecord user, const auth::Digest& password);
void update(Database& db, UserRecord user);
void set_password(Database& db, std::uint32_t user_id, const auth::Digest& password);
// Refuses deleting `acting_user_id` itself and an unknown id.
void remove(Database& db, std::uint32_t user_id, std::uint32_t acting_user_id);
std::vector<PermissionNode> permission_tree(Database& db);

// A bitmap of "0" and "1", one character per name of `bits`, from the flag names a user holds.
std::string bitmap_text(const std::vector<std::string>& permissions, const std::vector<std::string>& bits);
// The names of `bits` whose character is "1"; characters beyond the names are ignored. Refuses any
// character other than "0" and "1".
std::vector<std::string> bitmap_names(std::string_view bitmap, const std::vector<std::string>& bits);

}  // namespace users

}  // namespace peer::store
