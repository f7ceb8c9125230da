#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace servicec {

// Generated files by path relative to the repository root ("src/tavix-api/manifest.ts").
using OutputSet = std::map<std::string, std::string>;

// The folders that hold only generated files; a check or a write owns everything inside them.
const std::vector<std::string>& generated_folders();

// Writes every file under `root`, replacing the generated folders' previous contents.
[[nodiscard]] bool write_outputs(const OutputSet& files, const std::string& root, std::string& error);

// Compares the generated folders under `root` with `files`; every missing, changed or extra file is
// listed in `differences`. Returns true when they match exactly.
bool check_outputs(const OutputSet& files, const std::string& root, std::vector<std::string>& differences);

std::string base64(const std::vector<std::uint8_t>& bytes);

}  // namespace servicec
