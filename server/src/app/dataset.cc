/*
 * Merges the JSON files of a folder into one document and answers lookups from it. load_folder
 * merges, the constructor makes sure a permission_bits list exists and keeps an untouched copy,
 * and the lookups read the working copy, which reset puts back.
 */
#include "app/dataset.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace peer::app {

DataSet DataSet::load_folder(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  if (ec) throw DataSetError{"cannot read data set folder " + folder + ": " + ec.message()};
  // Directory order is unspecified; once sorted, the later file name wins when a key repeats.
  std::sort(files.begin(), files.end());
  json merged = json::object();
  for (const auto& path : files) {
    std::ifstream in(path);
    json part = json::parse(in, nullptr, false);
    if (part.is_discarded() || !part.is_object()) {
      throw DataSetError{"data set file " + path.string() + " is not a JSON object"};
    }
    for (auto& [key, value] : part.items()) {
      // Table rows seed the store, which reads them file by file.
      if (key == "tables") continue;
      if (merged.contains(key) && merged[key].is_object() && value.is_object()) {
        // Only one level is merged: {a: {x: 1}} then {a: {y: 2}} keeps both, but a repeated x is
        // replaced whole.
        merged[key].update(value);
      } else {
        merged[key] = value;
      }
    }
  }
  return DataSet(std::move(merged));
}

DataSet::DataSet(json document) : original_(std::move(document)) {
  // permission_bits() relies on this key being there.
  if (!original_.contains("permission_bits") || !original_["permission_bits"].is_array()) {
    original_["permission_bits"] = json::array();
  }
  current_ = original_;
}

const json& DataSet::permission_bits() const { return current_["permission_bits"]; }

std::vector<std::uint8_t> DataSet::permission_bitmap(const User& user) const {
  const json& bits = permission_bits();
  // Rounded up to whole bytes: 9 bits take 2 bytes.
  std::vector<std::uint8_t> map((bits.size() + 7) / 8, 0);
  const bool all = std::find(user.permissions.begin(), user.permissions.end(), "*") != user.permissions.end();
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const std::string& name = bits[i].get_ref<const std::string&>();
    if (all || std::find(user.permissions.begin(), user.permissions.end(), name) != user.permissions.end()) {
      // Bit 10 lands in byte 1 with mask 4.
      map[i >> 3] = static_cast<std::uint8_t>(map[i >> 3] | (1u << (i & 7)));
    }
  }
  return map;
}

const json* DataSet::response_for(const std::string& path) const {
  const auto it = current_.find("responses");
  if (it == current_.end() || !it->is_object()) return nullptr;
  const auto found = it->find(path);
  // The pointer goes into current_, so it lasts until the document is changed or reset.
  return found == it->end() ? nullptr : &*found;
}

}  // namespace peer::app
