/*
 * Stores errors in the order reported and formats them; an empty file name is what marks a missing
 * position.
 */
#include "diagnostics.h"

namespace servicec {

std::string Diagnostic::text() const {
  if (pos.file.empty()) return message;
  return pos.file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": " + message;
}

void Diagnostics::error(const SourcePos& pos, std::string message) {
  list_.push_back(Diagnostic{pos, std::move(message)});
}

}  // namespace servicec
