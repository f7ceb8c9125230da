#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.h"

// The file service's uploads: bytes and media type under a random id that names nothing else.
namespace peer::store::files {

struct StoredFile {
  std::string media_type;
  std::string bytes;
};

// Stores the bytes and returns their new id (32 hexadecimal digits).
std::string put(Database& db, const std::string& media_type, std::string_view bytes, std::int64_t now_ms);
std::optional<StoredFile> get(Database& db, const std::string& id);

}  // namespace peer::store::files
