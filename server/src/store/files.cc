/*
 * Stores uploaded bytes in the files table under an id drawn from OpenSSL's random source, and
 * reads them back by that id. An unknown id gives nullopt, and a failing random source throws
 * before anything is written.
 */
#include "store/files.h"

#include <array>
#include <stdexcept>

#include <openssl/rand.h>

#include "auth/text_auth.h"

namespace peer::store::files {

std::string put(Database& db, const std::string& media_type, std::string_view bytes, std::int64_t now_ms) {
  std::array<std::uint8_t, 16> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
    throw std::runtime_error("no random source for a file id");
  std::string id = auth::hex(random.data(), random.size());
  db.write([&] {
    SQLite::Statement q(db.sql(),
                        "INSERT INTO files (id, media_type, bytes, created_ms) VALUES (?, ?, ?, ?)");
    q.bind(1, id);
    q.bind(2, media_type);
    // Bound by pointer and length, so bytes that hold zeros are stored whole.
    q.bind(3, bytes.data(), static_cast<int>(bytes.size()));
    q.bind(4, now_ms);
    q.exec();
  });
  return id;
}

std::optional<StoredFile> get(Database& db, const std::string& id) {
  SQLite::Statement q(db.sql(), "SELECT media_type, bytes FROM files WHERE id = ?");
  q.bind(1, id);
  if (!q.executeStep()) return std::nullopt;
  const SQLite::Column bytes = q.getColumn(1);
  // The explicit length keeps embedded zeros; the copy is made while the statement still holds the
  // row.
  return StoredFile{q.getColumn(0).getString(), std::string(static_cast<const char*>(bytes.getBlob()),
                                                            static_cast<std::size_t>(bytes.getBytes()))};
}

}  // namespace peer::store::files
