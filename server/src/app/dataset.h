#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/users.h"

// The demo data set: every *.json file of one folder merged into one document, kept in memory, with
// the canned answers and settings that no endpoint changes. Its "tables" sections seed the store.
namespace peer::app {

using json = nlohmann::json;

using User = store::User;

struct DataSetError {
  std::string message;
};

class DataSet {
 public:
  // Throws DataSetError when a file does not parse.
  static DataSet load_folder(const std::string& folder);
  explicit DataSet(json document);

  void reset() { current_ = original_; }
  const json& document() const { return current_; }
  json& document() { return current_; }

  [[nodiscard]] const json& permission_bits() const;
  // The permission bitmap of a user: bit i (least significant first) set when permission_bits[i] is granted.
  [[nodiscard]] std::vector<std::uint8_t> permission_bitmap(const User& user) const;
  // A canned answer for an endpoint path, or null.
  [[nodiscard]] const json* response_for(const std::string& path) const;

 private:
  json original_;
  json current_;
};

}  // namespace peer::app
