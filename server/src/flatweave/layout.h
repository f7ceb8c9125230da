#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Physical layout records of flatweave types: sizes, alignments and member offsets.
namespace peer::flatweave {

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

enum class Kind : std::uint8_t {
  unit,
  scalar,
  structure,
  enumeration,
  padded,
  string_ref,
  slice_ref,
  element_ref,
  pooled_str,
  pooled_root,
};

struct Layout;

struct Field {
  std::string name;
  std::uint64_t offset = 0;
  const Layout* layout = nullptr;
};

struct Variant {
  std::string name;
  std::int64_t discriminant = 0;
  const Layout* layout = nullptr;  // the unit layout for a variant without payload
};

struct Layout {
  Kind kind = Kind::unit;
  std::string name;  // stable name of a struct or enum
  std::uint64_t size = 0;
  std::uint64_t alignment = 1;
  Scalar scalar = Scalar::u8;
  bool split = false;  // a 64-bit integer read and written as {upper, lower}
  std::vector<Field> fields;
  const Layout* tag = nullptr;
  std::uint64_t payload_offset = 0;
  std::vector<Variant> variants;
  const Layout* target = nullptr;  // references, padded value, pooled-root logical root
  std::uint64_t padding = 0;
  bool complete = false;  // a struct declared ahead of its fields is incomplete until defined
};

// Thrown when a description breaks a layout rule; descriptions are loaded once at start.
struct LayoutError {
  std::string message;
};

std::uint64_t scalar_size(Scalar s);
bool scalar_signed(Scalar s);
bool scalar_integer(Scalar s);
std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment);

// Owns every layout record and lays types out by the physical rules as they are built.
class Registry {
 public:
  Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  const Layout* unit() const { return unit_; }
  const Layout* scalar(Scalar s, bool split = false);
  const Layout* padded(const Layout* value, std::uint64_t padding);
  const Layout* string_ref();
  const Layout* slice_ref(const Layout* element);
  const Layout* element_ref(const Layout* target);
  const Layout* pooled_str();
  const Layout* pooled_root(const Layout* logical_root);

  // A struct may be declared first and defined later, so that it can hold a sequence of itself.
  Layout* declare_struct(std::string name);
  void define_struct(Layout* declared, const std::vector<std::pair<std::string, const Layout*>>& fields,
                     std::uint64_t minimum_alignment, bool strict = false);
  const Layout* structure(std::string name, const std::vector<std::pair<std::string, const Layout*>>& fields,
                          std::uint64_t minimum_alignment = 1);
  const Layout* enumeration(
      std::string name, Scalar tag,
      const std::vector<std::pair<std::string, std::pair<std::int64_t, const Layout*>>>& variants,
      std::uint64_t minimum_alignment = 1);

 private:
  Layout* make(Kind kind);
  const Layout* reference(Kind kind, const Layout* target);
  std::deque<Layout> layouts_;
  const Layout* unit_ = nullptr;
  const Layout* pooled_str_ = nullptr;
};

}  // namespace peer::flatweave
