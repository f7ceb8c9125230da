#pragma once

#include <string>

#include "ir.h"

namespace servicec {

// The one place that decides how description names become names of the generated code.
enum class NameKind {
  record_type,     // TypeScript type of a record's values: the stable name
  codec,           // exported codec constant: type fragment + "Codec"
  argument_codec,  // module-local argument codec: "args_" + method
  route_key,       // route record key: "__route_" + stable id
  module_file,     // binding module file: module name + ".ts"
  endpoint,        // endpoint function: the method name, escaped when it is a keyword
  parameter,       // endpoint parameter: the argument name, escaped when it is a keyword
};

struct NamingRule {
  NameKind kind;
  const char* prefix;
  const char* suffix;
  bool escape_keywords;  // append "_" to a reserved word
};

std::string name_of(NameKind kind, const std::string& base);

// "U32", "String", "Bytes", "IdLabelRowSeq", "PooledArticleListPage", ...: the part of a codec's name
// that follows from its root type.
std::string type_fragment(const Type& t);
std::string codec_name(const Type& t);

// The TypeScript type of a value as the codecs take it when writing; records are named with `prefix`.
std::string ts_value_type(const Type& t, const std::string& prefix = "");

// The TypeScript type of a value as a codec reads it (lazy views); records are named with `prefix` and
// the view suffix.
std::string ts_view_type(const Type& t, const std::string& prefix = "");
std::string view_name(const std::string& record);

// A property key as written in an object literal: bare when it is an identifier, quoted otherwise.
std::string property_key(const std::string& name);
bool is_reserved_word(const std::string& name);

}  // namespace servicec
