#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "int128.h"

// The parse tree of one description file, exactly as written; names are not resolved yet.
namespace servicec::ast {

struct TypeRef {
  enum class Form { name, seq, padded };
  SourcePos pos;
  Form form = Form::name;
  std::string name;            // Form::name
  bool split = false;          // "i64 split"
  std::vector<TypeRef> inner;  // one element for seq and padded
  std::uint64_t padding = 0;   // Form::padded
};

struct Field {
  SourcePos pos;
  std::string name;  // the position ("0", "1", ...) in a tuple
  TypeRef type;
  std::optional<std::uint64_t> offset;
};

struct Variant {
  SourcePos pos;
  std::string name;
  std::optional<TypeRef> payload;
  int128 discriminant = 0;
};

struct TypeDecl {
  enum class Kind { structure, tuple, enumeration };
  SourcePos pos;
  Kind kind = Kind::structure;
  std::string name;
  std::optional<std::uint64_t> align;
  std::optional<std::uint64_t> size;
  TypeRef tag;  // enums only
  std::vector<Field> fields;
  std::vector<Variant> variants;
};

struct Argument {
  SourcePos pos;
  std::string name;  // empty when written bare
  TypeRef type;
};

struct Endpoint {
  enum class Kind { call, table, export_stream, event };
  SourcePos pos;
  Kind kind = Kind::call;
  std::string name;
  std::vector<Argument> arguments;
  std::optional<TypeRef> result;
  std::optional<std::string> like;  // "export x_export like x"
  SourcePos like_pos;
};

struct Module {
  SourcePos pos;
  std::string name;
  std::vector<Endpoint> endpoints;
};

// One line of a permissions block: an area or area.group and its flags.
struct PermissionGroup {
  SourcePos pos;
  std::vector<std::string> path;
  std::vector<std::string> flags;
};

struct File {
  std::string path;
  std::vector<TypeDecl> types;
  std::vector<Module> modules;
  std::vector<PermissionGroup> permissions;
};

}  // namespace servicec::ast
