#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vantrel {

// Success, or the text of the first error met.
class [[nodiscard]] Status {
 public:
  static Status success() { return Status(); }
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !error_.has_value(); }
  const std::string& message() const { return *error_; }

 private:
  Status() = default;
  explicit Status(std::string message) : error_(std::move(message)) {}
  std::optional<std::string> error_;
};

}  // namespace vantrel
