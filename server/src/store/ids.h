#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <optional>

// Record ids (u32) to and from SQLite's 64-bit integers; none is NULL.
namespace peer::store::ids {

inline std::uint32_t of(const SQLite::Column& c) { return static_cast<std::uint32_t>(c.getInt64()); }
inline std::optional<std::uint32_t> optional_of(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return of(c);
}
inline void bind(SQLite::Statement& q, int index, std::uint32_t id) {
  q.bind(index, static_cast<std::int64_t>(id));
}
inline void bind(SQLite::Statement& q, int index, const std::optional<std::uint32_t>& id) {
  if (id) {
    bind(q, index, *id);
  } else {
    q.bind(index);
  }
}

}  // namespace peer::store::ids
