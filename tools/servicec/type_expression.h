#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace servicec {
struct Type;
}

// Type expressions of the TypeLayout blob and their canonical order.
namespace servicec::blob {

constexpr std::uint16_t kUnitCode = 13;
constexpr std::uint16_t kLittleMarker = 65;
constexpr std::uint16_t kLittleU32 = 20;
constexpr std::uint16_t kI64 = 7;
constexpr std::uint16_t kU64 = 6;
constexpr std::uint16_t kU8 = 0;
constexpr std::uint8_t kUsize = 7;  // const type of array lengths and padding counts

struct Expr {
  enum class Kind { intrinsic, param, array, app, const_param, const_literal };
  Kind kind = Kind::intrinsic;
  std::uint16_t code = 0;                  // intrinsic
  std::uint8_t index = 0;                  // param, const_param
  std::uint8_t const_type = 0;             // const_literal
  std::uint64_t value = 0;                 // const_literal
  std::string def;                         // app
  std::vector<Expr> args;                  // app arguments; array: {length, element}
  const servicec::Type* origin = nullptr;  // the laid-out service type it stands for, if any (not compared)

  static Expr intrinsic(std::uint16_t c) {
    Expr e;
    e.code = c;
    return e;
  }
  static Expr param(std::uint8_t i) {
    Expr e;
    e.kind = Kind::param;
    e.index = i;
    return e;
  }
  static Expr const_param(std::uint8_t i) {
    Expr e;
    e.kind = Kind::const_param;
    e.index = i;
    return e;
  }
  static Expr literal(std::uint64_t v) {
    Expr e;
    e.kind = Kind::const_literal;
    e.const_type = kUsize;
    e.value = v;
    return e;
  }
  static Expr array(Expr length, Expr element) {
    Expr e;
    e.kind = Kind::array;
    e.args = {std::move(length), std::move(element)};
    return e;
  }
  static Expr app(std::string name, std::vector<Expr> args = {}) {
    Expr e;
    e.kind = Kind::app;
    e.def = std::move(name);
    e.args = std::move(args);
    return e;
  }
};

// Expression order: intrinsic < type parameter < fixed array < application; a type argument sorts
// before a const argument and a const parameter before a literal. Returns <0, 0 or >0.
int compare(const Expr& a, const Expr& b);

struct ExprLess {
  bool operator()(const Expr& a, const Expr& b) const { return compare(a, b) < 0; }
};

}  // namespace servicec::blob
