/*
 * Drives the passes from source text to generated files. compile hands one Diagnostics through all
 * of them and returns as soon as it holds an error, so an error that is already there on entry
 * stops the run after parsing. What earlier passes produced stays in the result: a service that
 * resolved is still present when layout or hashing fails.
 */
#include "compiler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "emit.h"
#include "layout.h"
#include "naming.h"
#include "parse.h"
#include "resolve.h"

namespace servicec {
namespace fs = std::filesystem;

std::vector<Source> read_sources(const std::string& folder, const std::string& label,
                                 Diagnostics& diagnostics) {
  std::vector<Source> out;
  std::error_code ec;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".svc") paths.push_back(entry.path());
  }
  if (ec) {
    diagnostics.error({}, "cannot read the description folder " + folder + ": " + ec.message());
    return out;
  }
  // Directory iteration has no specified order; sorting gives the later passes the same input
  // order on each run.
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
      diagnostics.error({}, "cannot read " + p.string());
      continue;
    }
    out.push_back(Source{label + "/" + p.filename().string(), text.str()});
  }
  // Also reached when matching files exist but none could be read; this message then follows
  // theirs.
  if (out.empty()) diagnostics.error({}, "no .svc files in " + folder);
  return out;
}

namespace {

// Two root types whose codec names meet would overwrite each other's exports.
void check_codec_names(const Catalog& c, Diagnostics& diagnostics) {
  std::map<std::string, std::string> names;
  for (const auto& codec : c.codecs) {
    auto [it, fresh] = names.emplace(codec_name(*codec.root), codec.root->key);
    if (!fresh) {
      diagnostics.error(
          {}, "codec name " + it->first + " is taken by both " + it->second + " and " + codec.root->key);
    }
  }
}

// A module's binding file must not take the name of one of the fixed generated files.
void check_module_names(const Service& s, Diagnostics& diagnostics) {
  static const std::set<std::string> taken = {"api", "codecs", "index", "manifest", "schemas", "types"};
  for (const auto& m : s.modules) {
    if (taken.count(m.name) != 0)
      diagnostics.error({}, "module name " + m.name + " is reserved for a generated file");
  }
}

}  // namespace

Compilation compile(const std::vector<Source>& sources, const std::string& label, Diagnostics& diagnostics,
                    bool emit) {
  Compilation result;
  std::vector<ast::File> files;
  files.reserve(sources.size());
  for (const auto& s : sources) files.push_back(parse_file(s.path, s.text, diagnostics));
  // Tested after the loop, so one run reports the syntax errors of all files.
  if (!diagnostics.empty()) return result;
  result.service = resolve(files, diagnostics);
  if (!result.service) return result;
  // The emitters name this folder in the first line of files that belong to no single source, so
  // it must be set before they run.
  result.service->source_folder = label;
  if (!lay_out(*result.service, diagnostics)) return result;
  result.catalog = derive_catalog(*result.service, diagnostics);
  if (!result.catalog) return result;
  // Both name checks run before the test below, so clashes of either kind are reported together
  // and nothing is emitted.
  check_codec_names(*result.catalog, diagnostics);
  check_module_names(*result.service, diagnostics);
  if (!diagnostics.empty() || !emit) return result;
  // One object serves both emitters, which keeps their fixed values equal.
  const ServiceConstants constants;
  emit_tables(*result.service, *result.catalog, constants, result.outputs);
  emit_typescript(*result.service, *result.catalog, constants, result.outputs);
  emit_bindings(*result.service, *result.catalog, result.outputs);
  return result;
}

}  // namespace servicec
