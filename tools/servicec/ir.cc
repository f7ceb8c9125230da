/*
 * Holds the scalar table, the interning of types and the text helpers for the resolved service.
 * The other stages rely on it for stable type pointers and for canonical keys that identify a
 * type.
 */
#include "ir.h"

#include <array>

namespace servicec {
namespace {

// Rows must follow the order of enum Scalar, since the enum value is the index. The message code
// is separate from the position: char is row 13 with code 14.
constexpr std::array<ScalarInfo, 14> kScalars{{
    {"u8", 1, 0, true, false},
    {"i8", 1, 1, true, true},
    {"u16", 2, 2, true, false},
    {"i16", 2, 3, true, true},
    {"u32", 4, 4, true, false},
    {"i32", 4, 5, true, true},
    {"u64", 8, 6, true, false},
    {"i64", 8, 7, true, true},
    {"u128", 16, 8, true, false},
    {"i128", 16, 9, true, true},
    {"f32", 4, 10, false, true},
    {"f64", 8, 11, false, true},
    {"bool", 1, 12, false, false},
    {"char", 4, 14, false, false},
}};

}  // namespace

const ScalarInfo& scalar_info(Scalar s) { return kScalars.at(static_cast<std::size_t>(s)); }

std::optional<Scalar> scalar_named(const std::string& name) {
  for (std::size_t i = 0; i < kScalars.size(); ++i) {
    if (name == kScalars.at(i).name) return static_cast<Scalar>(i);
  }
  return std::nullopt;
}

// The key alone decides identity: if it is already known, proto is dropped without comparing its
// other members.
const Type* TypeTable::intern(Type proto) {
  auto it = by_key_.find(proto.key);
  if (it != by_key_.end()) return it->second.get();
  const bool is_unit = proto.kind == Type::Kind::unit;
  // Copied first because proto, key included, is moved from before emplace builds the entry.
  std::string key = proto.key;
  auto [pos, inserted] = by_key_.emplace(std::move(key), std::make_unique<Type>(std::move(proto)));
  (void)inserted;
  if (is_unit) unit_ = pos->second.get();
  return pos->second.get();
}

std::vector<Type*> TypeTable::all() const {
  std::vector<Type*> out;
  out.reserve(by_key_.size());
  for (const auto& [key, type] : by_key_) out.push_back(type.get());
  return out;
}

const char* kind_text(EndpointKind kind) {
  switch (kind) {
    case EndpointKind::call:
      return "call";
    case EndpointKind::table:
      return "table";
    case EndpointKind::export_stream:
      return "export";
    case EndpointKind::event:
      return "event";
  }
  return "";
}

std::string decimal_text(int128 v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  // Negating the smallest int128 would overflow, so one is added before and after: -5 becomes 4,
  // then 5.
  auto u = negative ? static_cast<uint128>(-(v + 1)) + 1 : static_cast<uint128>(v);
  std::string digits;
  while (u != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  return (negative ? "-" : "") + digits;
}

// Keys nest, for example "seq<padded(u8, 3)>".
std::string seq_key(const std::string& inner) { return "seq<" + inner + ">"; }
std::string padded_key(const std::string& inner, std::uint64_t padding) {
  return "padded(" + inner + ", " + std::to_string(padding) + ")";
}
std::string pooled_root_key(const std::string& inner) { return "PooledRoot<" + inner + ">"; }

}  // namespace servicec
