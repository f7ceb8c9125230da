#pragma once

#include <string>
#include <vector>

namespace servicec {

// A position in a description file; line and column count from 1.
struct SourcePos {
  std::string file;
  int line = 0;
  int column = 0;
};

struct Diagnostic {
  SourcePos pos;
  std::string message;

  // "file:line:column: message", or the message alone when there is no position.
  [[nodiscard]] std::string text() const;
};

// Collects every error of a run; a pass that adds one makes the run emit nothing.
class Diagnostics {
 public:
  void error(const SourcePos& pos, std::string message);
  [[nodiscard]] bool empty() const { return list_.empty(); }
  [[nodiscard]] const std::vector<Diagnostic>& all() const { return list_; }

 private:
  std::vector<Diagnostic> list_;
};

}  // namespace servicec
