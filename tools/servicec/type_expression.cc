/*
 * Defines the total order of type expressions, which the blob writer uses both to merge equal
 * expressions and to sort its instance records. Kinds are ranked first, then the data of that
 * kind, then the arguments one by one. Any change to this order changes the emitted bytes.
 */
#include "type_expression.h"

namespace servicec::blob {
namespace {

int rank(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::intrinsic:
      return 0;
    case Expr::Kind::param:
      return 1;
    case Expr::Kind::array:
      return 2;
    case Expr::Kind::app:
      return 3;
    case Expr::Kind::const_param:
      return 4;
    case Expr::Kind::const_literal:
      return 5;
  }
  return 6;
}

template <typename T>
int cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int compare(const Expr& a, const Expr& b) {
  if (int c = cmp(rank(a), rank(b)); c != 0) return c;
  switch (a.kind) {
    case Expr::Kind::intrinsic:
      return cmp(a.code, b.code);
    case Expr::Kind::param:
    case Expr::Kind::const_param:
      return cmp(a.index, b.index);
    case Expr::Kind::const_literal:
      if (int c = cmp(a.const_type, b.const_type); c != 0) return c;
      return cmp(a.value, b.value);
    case Expr::Kind::array:
    case Expr::Kind::app:
      break;
  }
  if (a.kind == Expr::Kind::app) {
    if (int c = a.def.compare(b.def); c != 0) return c < 0 ? -1 : 1;
    if (int c = cmp(a.args.size(), b.args.size()); c != 0) return c;
  }
  // The first differing argument decides. An array keeps its length in front, so [u8; 4] sorts
  // before [u8; 8].
  for (std::size_t i = 0; i < a.args.size() && i < b.args.size(); ++i) {
    if (int c = compare(a.args[i], b.args[i]); c != 0) return c;
  }
  return 0;
}

}  // namespace servicec::blob
