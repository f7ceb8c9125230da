#include "store/users.h"

#include <openssl/crypto.h>

namespace peer::store::users {

namespace {

std::int64_t key(std::uint32_t id) { return static_cast<std::int64_t>(id); }

std::string digest_text(const auth::Digest& d) { return auth::hex(d.data(), d.size()); }

}  // namespace

std::optional<User> find(Database& db, std::string_view username) {
  SQLite::Statement q(db.sql(), "SELECT id, username, password_sha256 FROM users WHERE username = ?");
  q.bind(1, std::string(username));
  if (!q.executeStep()) return std::nullopt;
  User user;
  user.id = static_cast<std::uint32_t>(q.getColumn(0).getInt64());
  user.username = q.getColumn(1).getString();
  // The schema keeps 64 characters; anything but hex there opens no session.
  const auto digest = auth::parse_digest(q.getColumn(2).getString());
  if (!digest) return std::nullopt;
  user.digest = *digest;
  SQLite::Statement p(db.sql(),
                      "SELECT permission FROM user_permissions WHERE user_id = ? ORDER BY permission");
  p.bind(1, key(user.id));
  while (p.executeStep()) user.permissions.push_back(p.getColumn(0).getString());
  return user;
}

Profile profile(Database& db, std::uint32_t user_id) {
  SQLite::Statement q(db.sql(), "SELECT nominativo, profile_image FROM user_profiles WHERE user_id = ?");
  q.bind(1, key(user_id));
  Profile out;
  if (!q.executeStep()) return out;
  out.nominativo = q.getColumn(0).getString();
  const SQLite::Column picture = q.getColumn(1);
  if (!picture.isNull()) {
    const auto* bytes = static_cast<const std::uint8_t*>(picture.getBlob());
    out.picture = std::vector<std::uint8_t>(bytes, bytes + picture.getBytes());
  }
  return out;
}

void set_picture(Database& db, std::uint32_t user_id,
                 const std::optional<std::vector<std::uint8_t>>& picture) {
  db.write([&] {
    SQLite::Statement q(db.sql(),
                        "INSERT INTO user_profiles (user_id, profile_image) VALUES (?, ?) "
                        "ON CONFLICT (user_id) DO UPDATE SET profile_image = excluded.profile_image");
    q.bind(1, key(user_id));
    if (picture) q.bind(2, picture->data(), static_cast<int>(picture->size()));
    q.exec();
  });
}

void change_password(Database& db, std::uint32_t user_id, const auth::Digest& current,
                     const auth::Digest& next) {
  db.write([&] {
    SQLite::Statement q(db.sql(), "SELECT password_sha256 FROM users WHERE id = ?");
    q.bind(1, key(user_id));
    if (!q.executeStep()) throw Refusal{"the session's user no longer exists"};
    const auto stored = auth::parse_digest(q.getColumn(0).getString());
    if (!stored || CRYPTO_memcmp(stored->data(), current.data(), current.size()) != 0)
      throw Refusal{"La password attuale non è corretta."};
    SQLite::Statement u(db.sql(), "UPDATE users SET password_sha256 = ? WHERE id = ?");
    u.bind(1, digest_text(next));
    u.bind(2, key(user_id));
    u.exec();
  });
}

}  // namespace peer::store::users
