#pragma once

#include <map>
#include <string>
#include <string_view>

namespace servicec {

// Writes generated text line by line with indentation; `{{name}}` in a line is replaced by the value
// set for name (an unknown placeholder is a bug in the emitter and throws).
class CodeWriter {
 public:
  CodeWriter& set(const std::string& name, std::string value);
  void line(std::string_view text);
  void blank();
  void open(std::string_view text);   // a line, then one level deeper
  void close(std::string_view text);  // one level up, then a line
  [[nodiscard]] const std::string& text() const { return out_; }

 private:
  std::string substitute(std::string_view text) const;

  std::map<std::string, std::string> values_;
  std::string out_;
  int depth_ = 0;
};

}  // namespace servicec
