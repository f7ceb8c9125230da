/*
 * Shares the opening lines among the TypeScript emitters and declares the emitters for schemas,
 * codecs and permissions. file_header has to come before other output, since the generated line
 * must be the first.
 */
#pragma once

#include <string>

#include "code_writer.h"
#include "emit.h"

// What every TypeScript emitter writes first.
namespace servicec::detail {

inline constexpr const char* kLintWaiver =
    "/* eslint-disable -- generated from the service description; lint rules do not apply */";

inline void file_header(CodeWriter& w, const std::string& source) {
  w.line(generated_line(source));
  w.line(kLintWaiver);
}

void emit_schemas(const Service& s, const Catalog& c, OutputSet& out);
void emit_codecs(const Service& s, const Catalog& c, OutputSet& out);
void emit_permissions(const Service& s, OutputSet& out);

}  // namespace servicec::detail
