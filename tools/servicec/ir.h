#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "int128.h"

// The resolved service. Resolve builds it, layout fills in sizes and offsets, and from then on it is
// only read: hash and the emitters take it as const.
namespace servicec {

enum class Scalar : std::uint8_t {
  u8,
  i8,
  u16,
  i16,
  u32,
  i32,
  u64,
  i64,
  u128,
  i128,
  f32,
  f64,
  boolean,
  character
};

struct ScalarInfo {
  const char* name;  // as written in the description
  std::uint64_t size;
  std::uint16_t message_code;  // intrinsic code of the message byte-order family
  bool integer;
  bool is_signed;
};

const ScalarInfo& scalar_info(Scalar s);
std::optional<Scalar> scalar_named(const std::string& name);

struct Record;

// One type expression. Types are interned: two uses of the same expression are one object, so a
// pointer compares as the expression does.
struct Type {
  enum class Kind { unit, scalar, string, seq, padded, pooled_str, record, pooled_root };
  Kind kind = Kind::unit;
  Scalar scalar = Scalar::u8;
  bool split = false;
  const Type* inner = nullptr;  // seq element, padded value, pooled root's logical root
  std::uint64_t padding = 0;
  const Record* record = nullptr;
  std::string key;  // canonical text, as the description would write it

  // Filled by layout.
  std::uint64_t size = 0;
  std::uint64_t align = 1;
};

struct Field {
  std::string name;
  const Type* type = nullptr;
  SourcePos pos;
  std::optional<std::uint64_t> expected_offset;
  std::uint64_t offset = 0;  // layout
};

struct Variant {
  std::string name;
  int128 discriminant = 0;
  const Type* type = nullptr;  // the unit type when the variant has no payload
  SourcePos pos;
};

struct Record {
  enum class Kind { structure, tuple, enumeration };
  std::string name;
  Kind kind = Kind::structure;
  SourcePos pos;
  std::string file;  // description file as given
  std::vector<Field> fields;
  Scalar tag = Scalar::u8;
  std::vector<Variant> variants;
  std::uint64_t minimum_align = 1;
  std::optional<std::uint64_t> expected_align;
  std::optional<std::uint64_t> expected_size;

  // Filled by layout.
  std::uint64_t size = 0;
  std::uint64_t align = 1;
  std::uint64_t tag_offset = 0;
  std::uint64_t payload_offset = 0;

  [[nodiscard]] bool is_enum() const { return kind == Kind::enumeration; }
};

enum class EndpointKind { call, table, export_stream, event };

struct Argument {
  std::string name;
  const Type* type = nullptr;
};

struct Endpoint {
  std::string module;
  std::string name;
  std::string path;  // module::name
  EndpointKind kind = EndpointKind::call;
  SourcePos pos;
  std::vector<Argument> arguments;
  // Calls: the result (unit type when none). Streams: initial message and item type.
  const Type* result = nullptr;
  const Type* initial = nullptr;
  const Type* item = nullptr;
  std::size_t index = 0;  // manifest index
};

struct Module {
  std::string name;
  std::string file;
  std::size_t first = 0;  // manifest index of its first endpoint
  std::size_t count = 0;
};

class TypeTable {
 public:
  const Type* intern(Type proto);
  [[nodiscard]] const Type* unit() const { return unit_; }
  // Every interned type, in key order; layout writes through these.
  [[nodiscard]] std::vector<Type*> all() const;

 private:
  std::map<std::string, std::unique_ptr<Type>> by_key_;
  const Type* unit_ = nullptr;
};

struct PermissionGroup {
  std::vector<std::string> path;   // area, then group if any
  std::vector<std::string> flags;  // in declared order
  std::string file;
};

struct Service {
  std::string name = "Vantrel";
  std::string source_folder = "service";  // as named in the generated files' first line
  std::vector<PermissionGroup> permissions;
  TypeTable types;
  std::map<std::string, std::unique_ptr<Record>> records;  // by stable name
  std::vector<Module> modules;                             // sorted by name
  std::vector<Endpoint> endpoints;                         // manifest order

  Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  Service(Service&&) = default;
  Service& operator=(Service&&) = default;
};

// "call", "table", "export" or "event".
const char* kind_text(EndpointKind kind);

// Decimal text of a discriminant.
std::string decimal_text(int128 value);

// Canonical keys of the built-in type expressions.
std::string seq_key(const std::string& inner);
std::string padded_key(const std::string& inner, std::uint64_t padding);
std::string pooled_root_key(const std::string& inner);

}  // namespace servicec
