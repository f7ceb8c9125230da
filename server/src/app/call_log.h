#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Every call a session made, in order, for tests to read what the client sent. A password never
// enters it: an argument or a record field named like one is masked (an enum keeps its variant, so
// that a test still sees whether one was given).
namespace peer::app {

class CallLog {
 public:
  // The value recorded in place of a password.
  static constexpr const char* kMasked = "***";

  void record(const std::string& path, const std::vector<std::string>& argument_names,
              const std::vector<nlohmann::json>& arguments, const std::string& user, std::int64_t time_ms);
  // {path, arguments, user, time} of every call, or only of the calls to `path` when it is not empty.
  [[nodiscard]] nlohmann::json entries(const std::string& path = {}) const;
  void clear() { entries_.clear(); }
  // Marks the last recorded call as refused, with the answer it got.
  void refuse_last(const std::string& message) {
    if (!entries_.empty()) entries_.back()["refused"] = message;
  }

 private:
  std::vector<nlohmann::json> entries_;
};

// Whether a field or argument of this name carries a password.
bool names_a_password(const std::string& name);

}  // namespace peer::app
