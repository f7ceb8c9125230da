/*
 * Brings the generated folders on disk in line with a set of files held in memory, or reports how
 * they differ. Both directions rest on the same listing of existing files, whose paths are written
 * like the keys of the set so that the two can be matched by string. A helper for base64 text
 * stands apart from this.
 */
#include "output.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace servicec {
namespace fs = std::filesystem;

// write_outputs() deletes files found in these folders that are not in its set, so nothing written
// by hand can live there.
const std::vector<std::string>& generated_folders() {
  static const std::vector<std::string> folders = {"src/tavix-api", "server/generated"};
  return folders;
}

namespace {

std::set<std::string> existing_files(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& folder : generated_folders()) {
    std::error_code ec;
    const fs::path dir = root / folder;
    // A folder that does not exist yet counts as empty, which lets a first run work.
    if (!fs::is_directory(dir, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // Relative paths with forward slashes match the OutputSet keys on any platform.
      if (it->is_regular_file(ec)) out.insert(fs::relative(it->path(), root, ec).generic_string());
    }
  }
  return out;
}

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

}  // namespace

bool write_outputs(const OutputSet& files, const std::string& root, std::string& error) {
  const fs::path base(root);
  std::error_code ec;
  for (const auto& stale : existing_files(base)) {
    if (files.count(stale) == 0) fs::remove(base / stale, ec);
  }
  for (const auto& [path, content] : files) {
    const fs::path target = base / path;
    fs::create_directories(target.parent_path(), ec);
    std::string current;
    // A file whose bytes already match is not rewritten, which keeps its modification time.
    if (read_file(target, current) && current == content) continue;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
      error = "cannot write " + target.string();
      return false;
    }
  }
  return true;
}

bool check_outputs(const OutputSet& files, const std::string& root, std::vector<std::string>& differences) {
  const fs::path base(root);
  for (const auto& [path, content] : files) {
    std::string current;
    if (!read_file(base / path, current)) {
      differences.push_back("missing " + path);
    } else if (current != content) {
      differences.push_back("differs " + path);
    }
  }
  // The loop above sees only files of the new set; this one finds leftovers that a write would
  // delete.
  for (const auto& existing : existing_files(base)) {
    if (files.count(existing) == 0) differences.push_back("not generated " + existing);
  }
  return differences.empty();
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for fewer than two bytes. Three
  // bytes become four characters: 4D 61 6E gives "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte is left over: its 8 bits are filled up with zeros to 12, which makes two characters
  // and two '='. The byte 4D gives "TQ==".
  if (i + 1 == bytes.size()) {
    const unsigned v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace servicec
