#pragma once

#include <string>
#include <vector>

#include "compiler.h"

namespace servicec::testing {

// Compiles description texts given as (file name, text) pairs, as if they were the files of `test/`.
inline Compilation compile_texts(const std::vector<std::pair<std::string, std::string>>& files,
                                 Diagnostics& d) {
  std::vector<Source> sources;
  sources.reserve(files.size());
  for (const auto& [name, text] : files) sources.push_back(Source{"test/" + name, text});
  return compile(sources, "test", d);
}

inline Compilation compile_text(const std::string& text, Diagnostics& d) {
  return compile_texts({{"a.svc", text}}, d);
}

// The shared records of the real description, for tests that need them.
inline std::string read_repo_file(const std::string& relative) {
  Diagnostics d;
  std::string folder = std::string(SERVICEC_REPO_ROOT) + "/" + relative;
  const auto slash = folder.find_last_of('/');
  for (const auto& s : read_sources(folder.substr(0, slash), "service", d)) {
    if (s.path == "service/" + folder.substr(slash + 1)) return s.text;
  }
  return {};
}

}  // namespace servicec::testing
