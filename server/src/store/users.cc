/*
 * Reads and changes accounts, their permission rows and their pictures through free functions that
 * share no state but the database passed in. Both find overloads go through user_of, which yields
 * a User only if the stored digest parses; user management uses record, insert and update, which
 * carry names and permissions but never return the digest. Existence and name checks run in the
 * same transaction as the write they protect. The two bitmap functions work without the database
 * and translate between permission names and characters purely by position.
 */
#include "store/users.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace peer::store::users {

namespace {

// SQLite integers are signed 64-bit, so widening keeps ids above 2147483647 positive.
std::int64_t key(std::uint32_t id) { return static_cast<std::int64_t>(id); }

std::string digest_text(const auth::Digest& d) { return auth::hex(d.data(), d.size()); }

// Strips these six ASCII characters from both ends and leaves inner ones, so "  a b " becomes "a
// b". Text made only of them becomes empty, which check_names then refuses.
std::string trimmed(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::string> permissions_of(Database& db, std::uint32_t user_id) {
  std::vector<std::string> out;
  SQLite::Statement p(db.sql(),
                      "SELECT permission FROM user_permissions WHERE user_id = ? ORDER BY permission");
  p.bind(1, key(user_id));
  while (p.executeStep()) out.push_back(p.getColumn(0).getString());
  return out;
}

// Expects a statement that is bound but not yet stepped, selecting id, username and digest in that
// order. An empty result means either no such row or a digest that does not parse, and callers
// cannot tell which.
std::optional<User> user_of(SQLite::Statement& q, Database& db) {
  if (!q.executeStep()) return std::nullopt;
  User user;
  user.id = static_cast<std::uint32_t>(q.getColumn(0).getInt64());
  user.username = q.getColumn(1).getString();
  // The schema keeps 64 characters; anything but hex there opens no session.
  const auto digest = auth::parse_digest(q.getColumn(2).getString());
  if (!digest) return std::nullopt;
  user.digest = *digest;
  user.permissions = permissions_of(db, user.id);
  return user;
}

// Refuses names that are blank or that another account already uses.
void check_names(Database& db, const UserRecord& user) {
  // Only emptiness is tested, so callers must trim the names first.
  if (user.username.empty()) throw Refusal{"Lo username non può essere vuoto."};
  if (user.full_name.empty()) throw Refusal{"Il nominativo non può essere vuoto."};
  // Leaving out the account's own id lets an update keep its username or change only its case.
  // NOCASE folds ASCII letters only: "ANNA" clashes with "anna", but "È" does not clash with "è".
  SQLite::Statement q(db.sql(), "SELECT 1 FROM users WHERE username = ? COLLATE NOCASE AND id <> ?");
  q.bind(1, user.username);
  q.bind(2, key(user.id));
  if (q.executeStep()) throw Refusal{"Username già in uso."};
}

// Deletes the old set and inserts the new one, so it must run inside the caller's transaction;
// otherwise a failure halfway would leave the account with part of its permissions. OR IGNORE
// skips a row that would break a uniqueness rule instead of failing the save.
void write_permissions(Database& db, std::uint32_t user_id, const std::vector<std::string>& permissions) {
  SQLite::Statement clear(db.sql(), "DELETE FROM user_permissions WHERE user_id = ?");
  clear.bind(1, key(user_id));
  clear.exec();
  SQLite::Statement add(db.sql(),
                        "INSERT OR IGNORE INTO user_permissions (user_id, permission) VALUES (?, ?)");
  for (const std::string& permission : permissions) {
    add.bind(1, key(user_id));
    add.bind(2, permission);
    add.exec();
    // An executed statement must be reset before it can be bound and run for the next permission.
    add.reset();
  }
}

// An UPDATE or DELETE for an unknown id changes nothing and reports no error, so callers ask here
// first to turn that case into a Refusal.
void require_user(Database& db, std::uint32_t user_id) {
  SQLite::Statement q(db.sql(), "SELECT 1 FROM users WHERE id = ?");
  q.bind(1, key(user_id));
  if (!q.executeStep()) throw Refusal{"Utente non trovato."};
}

}  // namespace

std::optional<User> find(Database& db, std::string_view username) {
  SQLite::Statement q(db.sql(), "SELECT id, username, password_sha256 FROM users WHERE username = ?");
  q.bind(1, std::string(username));
  return user_of(q, db);
}

std::optional<User> find(Database& db, std::uint32_t user_id) {
  SQLite::Statement q(db.sql(), "SELECT id, username, password_sha256 FROM users WHERE id = ?");
  q.bind(1, key(user_id));
  return user_of(q, db);
}

// Names are compared whole. Only the exact text "*" is a wildcard; "orders.*" would match nothing
// but itself.
bool grants(const User& user, std::string_view permission) {
  return std::any_of(user.permissions.begin(), user.permissions.end(),
                     [&](const std::string& p) { return p == "*" || p == permission; });
}

Profile profile(Database& db, std::uint32_t user_id) {
  // The LEFT JOIN keeps the account when it has no profile row, and the picture column is then
  // NULL. An unknown id returns a Profile with empty names and no picture.
  SQLite::Statement q(db.sql(),
                      "SELECT u.username, u.full_name, p.profile_image FROM users u "
                      "LEFT JOIN user_profiles p ON p.user_id = u.id WHERE u.id = ?");
  q.bind(1, key(user_id));
  Profile out;
  if (!q.executeStep()) return out;
  out.username = q.getColumn(0).getString();
  out.nominativo = q.getColumn(1).getString();
  const SQLite::Column picture = q.getColumn(2);
  if (!picture.isNull()) {
    // The blob's memory belongs to the statement, so the bytes are copied out while q is still on
    // its row.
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
    // A placeholder left unbound is NULL in SQLite; that is how passing none clears a stored
    // picture.
    if (picture) q.bind(2, picture->data(), static_cast<int>(picture->size()));
    q.exec();
  });
}

void change_password(Database& db, std::uint32_t user_id, const auth::Digest& current,
                     const auth::Digest& next) {
  // Comparing and updating in one transaction means no other write can change the digest in
  // between.
  db.write([&] {
    SQLite::Statement q(db.sql(), "SELECT password_sha256 FROM users WHERE id = ?");
    q.bind(1, key(user_id));
    if (!q.executeStep()) throw Refusal{"the session's user no longer exists"};
    const auto stored = auth::parse_digest(q.getColumn(0).getString());
    // A stored digest that does not parse is refused like a wrong password, and testing it first
    // guards the dereference. CRYPTO_memcmp takes the same time wherever the bytes differ, so
    // timing does not show how much matched.
    if (!stored || CRYPTO_memcmp(stored->data(), current.data(), current.size()) != 0)
      throw Refusal{"La password attuale non è corretta."};
    SQLite::Statement u(db.sql(), "UPDATE users SET password_sha256 = ? WHERE id = ?");
    u.bind(1, digest_text(next));
    u.bind(2, key(user_id));
    u.exec();
  });
}

std::optional<UserRecord> record(Database& db, std::uint32_t user_id) {
  SQLite::Statement q(db.sql(),
                      "SELECT username, full_name, allow_global_statistics FROM users WHERE id = ?");
  q.bind(1, key(user_id));
  if (!q.executeStep()) return std::nullopt;
  UserRecord out;
  out.id = user_id;
  out.username = q.getColumn(0).getString();
  out.full_name = q.getColumn(1).getString();
  out.allow_global_statistics = q.getColumn(2).getInt() != 0;
  out.permissions = permissions_of(db, user_id);
  return out;
}

std::uint32_t insert(Database& db, UserRecord user, const auth::Digest& password) {
  user.username = trimmed(user.username);
  user.full_name = trimmed(user.full_name);
  // Whatever id the caller sent is dropped. With 0, which stands for a new user, check_names
  // compares the username with the existing accounts.
  user.id = 0;
  return db.write([&] {
    check_names(db, user);
    SQLite::Statement q(db.sql(),
                        "INSERT INTO users (username, full_name, password_sha256, allow_global_statistics) "
                        "VALUES (?, ?, ?, ?)");
    q.bind(1, user.username);
    q.bind(2, user.full_name);
    q.bind(3, digest_text(password));
    q.bind(4, user.allow_global_statistics ? 1 : 0);
    q.exec();
    // Taken before write_permissions, whose inserts would change the last row id.
    const auto id = static_cast<std::uint32_t>(db.sql().getLastInsertRowid());
    write_permissions(db, id, user.permissions);
    return id;
  });
}

void update(Database& db, UserRecord user) {
  user.username = trimmed(user.username);
  user.full_name = trimmed(user.full_name);
  db.write([&] {
    // Comes before the name checks, so an unknown id is reported as such and not as a name
    // problem.
    require_user(db, user.id);
    check_names(db, user);
    SQLite::Statement q(
        db.sql(), "UPDATE users SET username = ?, full_name = ?, allow_global_statistics = ? WHERE id = ?");
    q.bind(1, user.username);
    q.bind(2, user.full_name);
    q.bind(3, user.allow_global_statistics ? 1 : 0);
    q.bind(4, key(user.id));
    q.exec();
    write_permissions(db, user.id, user.permissions);
  });
}

// Does not ask for the current digest, unlike change_password.
void set_password(Database& db, std::uint32_t user_id, const auth::Digest& password) {
  db.write([&] {
    require_user(db, user_id);
    SQLite::Statement u(db.sql(), "UPDATE users SET password_sha256 = ? WHERE id = ?");
    u.bind(1, digest_text(password));
    u.bind(2, key(user_id));
    u.exec();
  });
}

void remove(Database& db, std::uint32_t user_id, std::uint32_t acting_user_id) {
  if (user_id == acting_user_id) throw Refusal{"Non puoi eliminare il tuo utente."};
  db.write([&] {
    require_user(db, user_id);
    SQLite::Statement q(db.sql(), "DELETE FROM users WHERE id = ?");
    q.bind(1, key(user_id));
    q.exec();
  });
}

std::vector<PermissionNode> permission_tree(Database& db) {
  std::vector<PermissionNode> out;
  SQLite::Statement q(db.sql(), "SELECT id, parent, label, value FROM permission_nodes ORDER BY id");
  while (q.executeStep()) {
    PermissionNode node;
    node.id = static_cast<std::uint32_t>(q.getColumn(0).getInt64());
    // A NULL read as a number would give 0, so the test keeps a node without a parent distinct
    // from one whose parent is 0.
    if (!q.getColumn(1).isNull()) node.parent = static_cast<std::uint32_t>(q.getColumn(1).getInt64());
    node.label = q.getColumn(2).getString();
    node.value = q.getColumn(3).getString();
    out.push_back(std::move(node));
  }
  return out;
}

// For the bits a, b, c, holding only b gives "010" and holding "*" gives "111". A permission that
// is not among the bits leaves no trace in the text.
std::string bitmap_text(const std::vector<std::string>& permissions, const std::vector<std::string>& bits) {
  const bool all = std::find(permissions.begin(), permissions.end(), "*") != permissions.end();
  std::string out;
  out.reserve(bits.size());
  for (const std::string& bit : bits) {
    const bool granted = all || std::find(permissions.begin(), permissions.end(), bit) != permissions.end();
    out.push_back(granted ? '1' : '0');
  }
  return out;
}

std::vector<std::string> bitmap_names(std::string_view bitmap, const std::vector<std::string>& bits) {
  // Checks the whole text before any surplus is ignored, so "01x" is refused even when there are
  // only two names.
  if (bitmap.find_first_not_of("01") != std::string_view::npos)
    throw Refusal{"I permessi possono contenere solo i caratteri 0 e 1."};
  std::vector<std::string> out;
  // Stops at the shorter of the two, so names beyond a short bitmap are not granted. All ones give
  // the names one by one, so "*" does not survive a trip through bitmap_text and back.
  for (std::size_t i = 0; i < bitmap.size() && i < bits.size(); ++i) {
    if (bitmap[i] == '1') out.push_back(bits[i]);
  }
  return out;
}

}  // namespace peer::store::users
