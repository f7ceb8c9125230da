/*
 * Maps description names and types to the identifiers and TypeScript types of the generated code.
 * Plain names go through a table of prefix, suffix and escape rules, while the type functions walk
 * a Type recursively and build their text from the inside out. Values to be written and values
 * read as views get separate type functions, which meet again where a scalar or unit looks the
 * same both ways.
 */
#include "naming.h"

#include <array>
#include <cctype>
#include <set>
#include <stdexcept>

namespace servicec {
namespace {

// name_of() searches this table by kind, so row order does not matter, but a NameKind without a
// row makes it throw.
constexpr std::array<NamingRule, 7> kRules{{
    {NameKind::record_type, "", "", false},
    {NameKind::codec, "", "Codec", false},
    {NameKind::argument_codec, "args_", "", false},
    {NameKind::route_key, "__route_", "", false},
    {NameKind::module_file, "", ".ts", false},
    {NameKind::endpoint, "", "", true},
    {NameKind::parameter, "", "", true},
}};

// Matched by exact spelling and case: "delete" is reserved, "Delete" is not.
const std::set<std::string>& reserved() {
  static const std::set<std::string> words = {
      "break",     "case",     "catch",   "class",     "const",  "continue",   "debugger",  "default",
      "delete",    "do",       "else",    "enum",      "export", "extends",    "false",     "finally",
      "for",       "function", "if",      "import",    "in",     "instanceof", "new",       "null",
      "return",    "super",    "switch",  "this",      "throw",  "true",       "try",       "typeof",
      "var",       "void",     "while",   "with",      "yield",  "let",        "static",    "implements",
      "interface", "package",  "private", "protected", "public", "await",      "arguments", "eval",
      "undefined", "NaN",      "Infinity"};
  return words;
}

// Names a binding module declares or imports at its top level; an endpoint or parameter of the same
// name would shadow them.
const std::set<std::string>& module_scope() {
  static const std::set<std::string> names = {"bound",
                                              "current",
                                              "routeCache",
                                              "Routes",
                                              "codecs",
                                              "types",
                                              "createArgumentCodec",
                                              "voidCodec",
                                              "__tavixBind",
                                              "__tavixEndpoints",
                                              "EndpointRow",
                                              "GeneratedCall",
                                              "OpenedStream",
                                              "TavixClient",
                                              "EnumView",
                                              "PooledStr",
                                              "SequenceView",
                                              "SplitInt64",
                                              "Utf8ViewImpl",
                                              "error"};
  return names;
}

std::string capitalized(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

}  // namespace

bool is_reserved_word(const std::string& name) { return reserved().count(name) != 0; }

// The escape test runs on the finished name, after prefix and suffix. An endpoint called "delete"
// becomes "delete_" and one called "current" becomes "current_", while a record type called
// "current" keeps its name because its rule does not escape.
std::string name_of(NameKind kind, const std::string& base) {
  for (const auto& rule : kRules) {
    if (rule.kind != kind) continue;
    std::string out = rule.prefix + base + rule.suffix;
    if (rule.escape_keywords && (is_reserved_word(out) || module_scope().count(out) != 0)) out += "_";
    return out;
  }
  throw std::logic_error("no naming rule");
}

// Wrappers append to the fragment of their inner type, so the name reads from the inside out:
// seq<seq<string>> gives "StringSeqSeq" and a sequence of padded(string, 4) gives
// "StringPadded4Seq". A pooled root is the exception and puts its word in front.
std::string type_fragment(const Type& t) {
  switch (t.kind) {
    case Type::Kind::unit:
      return "Unit";
    case Type::Kind::scalar:
      // The split form needs its own fragment, since both forms of a 64-bit integer may occur and
      // would otherwise share one codec name.
      return capitalized(scalar_info(t.scalar).name) + (t.split ? "Split" : "");
    case Type::Kind::string:
      return "String";
    case Type::Kind::seq:
      // Looks one level down only: seq<seq<u8>> has a sequence as its inner type and becomes
      // "BytesSeq".
      if (t.inner->kind == Type::Kind::scalar && t.inner->scalar == Scalar::u8) return "Bytes";
      return type_fragment(*t.inner) + "Seq";
    case Type::Kind::padded:
      return type_fragment(*t.inner) + "Padded" + std::to_string(t.padding);
    case Type::Kind::pooled_str:
      return "PooledStr";
    case Type::Kind::record:
      return t.record->name;
    case Type::Kind::pooled_root:
      return "Pooled" + type_fragment(*t.inner);
  }
  return "";
}

std::string ts_value_type(const Type& t, const std::string& prefix) {
  switch (t.kind) {
    case Type::Kind::unit:
      return "void";
    case Type::Kind::scalar: {
      // Must come before the size test below, which would turn a split 64-bit integer into bigint.
      if (t.split) return prefix + "SplitInt64";
      const ScalarInfo& info = scalar_info(t.scalar);
      if (t.scalar == Scalar::boolean) return "boolean";
      if (t.scalar == Scalar::character) return "string";
      // A JavaScript number is exact only up to 2^53, so integers of eight bytes or more become
      // bigint. An f64 also has eight bytes but is no integer and stays a number.
      return info.integer && info.size >= 8 ? "bigint" : "number";
    }
    case Type::Kind::string:
    case Type::Kind::pooled_str:
      return "string";
    case Type::Kind::seq: {
      if (t.inner->kind == Type::Kind::scalar && t.inner->scalar == Scalar::u8) return "Uint8Array";
      const std::string inner = ts_value_type(*t.inner, prefix);
      // In TypeScript "[]" binds tighter than "readonly", so an inner type containing a space is
      // put in parentheses: seq<seq<string>> gives "readonly (readonly string[])[]", while
      // seq<string> gives "readonly string[]".
      return "readonly " + (inner.find(' ') != std::string::npos ? "(" + inner + ")" : inner) + "[]";
    }
    case Type::Kind::padded:
    case Type::Kind::pooled_root:
      return ts_value_type(*t.inner, prefix);
    case Type::Kind::record:
      return prefix + name_of(NameKind::record_type, t.record->name);
  }
  return "unknown";
}

std::string view_name(const std::string& record) { return name_of(NameKind::record_type, record) + "View"; }

// Padding and pooling leave no trace in the type, as in ts_value_type(). Sequence elements are
// views as well, so seq<string> gives "SequenceView<Utf8ViewImpl>".
std::string ts_view_type(const Type& t, const std::string& prefix) {
  switch (t.kind) {
    case Type::Kind::string:
      return "Utf8ViewImpl";
    case Type::Kind::pooled_str:
      return "PooledStr";
    case Type::Kind::seq:
      if (t.inner->kind == Type::Kind::scalar && t.inner->scalar == Scalar::u8) return "Uint8Array";
      // The angle brackets already delimit the inner type, so no parentheses are needed here.
      return "SequenceView<" + ts_view_type(*t.inner, prefix) + ">";
    case Type::Kind::padded:
    case Type::Kind::pooled_root:
      return ts_view_type(*t.inner, prefix);
    case Type::Kind::record:
      return prefix + view_name(t.record->name);
    case Type::Kind::unit:
    case Type::Kind::scalar:
      return ts_value_type(t, prefix);
  }
  return "unknown";
}

std::string codec_name(const Type& t) { return name_of(NameKind::codec, type_fragment(t)); }

// An empty name or one that starts with a digit is quoted, so the tuple field 0 is written as "0"
// in quotes.
std::string property_key(const std::string& name) {
  bool identifier = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') identifier = false;
  }
  return identifier ? name : "\"" + name + "\"";
}

}  // namespace servicec
