/*
 * Builds indented text in memory. line expands the placeholders before it appends anything, so a
 * throw leaves the output unchanged. Values stay set until they are overwritten, which lets one
 * set serve many lines.
 */
#include "code_writer.h"

#include <stdexcept>

namespace servicec {

CodeWriter& CodeWriter::set(const std::string& name, std::string value) {
  values_[name] = std::move(value);
  return *this;
}

std::string CodeWriter::substitute(std::string_view text) const {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto open = text.find("{{", at);
    if (open == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    const auto close = text.find("}}", open + 2);
    if (close == std::string_view::npos) throw std::logic_error("unterminated placeholder");
    out.append(text.substr(at, open - at));
    const std::string name(text.substr(open + 2, close - open - 2));
    auto it = values_.find(name);
    if (it == values_.end()) throw std::logic_error("unknown placeholder " + name);
    // The inserted value is not scanned again, so braces inside it come out literally.
    out += it->second;
    at = close + 2;
  }
  return out;
}

void CodeWriter::line(std::string_view text) {
  const std::string body = substitute(text);
  // A line that expands to nothing gets no indentation, which avoids trailing spaces.
  if (!body.empty()) out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  out_ += body;
  out_ += '\n';
}

void CodeWriter::blank() { out_ += '\n'; }

void CodeWriter::open(std::string_view text) {
  line(text);
  ++depth_;
}

void CodeWriter::close(std::string_view text) {
  if (depth_ > 0) --depth_;
  line(text);
}

}  // namespace servicec
