/*
 * Drives the generator from the command line: it reads the flags, loads the description sources,
 * compiles them to files held in memory, and then either compares those with the disk or writes
 * them. Reading and compiling report into one Diagnostics object, and an entry there ends the run
 * before the output folders are touched. The exit code tells a calling script how the run ended.
 */
#include <cstdio>
#include <iostream>
#include <string>

#include "compiler.h"

namespace {

constexpr int kOk = 0;
constexpr int kDescriptionError = 1;
constexpr int kStale = 2;
// Also the exit code when writing the output fails.
constexpr int kUsage = 3;

int usage() {
  std::cerr << "usage: servicec [--root <repository>] [--service <folder>] [--out <folder>] [--check]\n"
               "  --root     the repository (default: the current folder)\n"
               "  --service  the description folder, relative to the root (default: service)\n"
               "  --out      write the generated folders under this folder instead of the root\n"
               "  --check    write nothing; fail when the committed output differs from a regeneration\n";
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root = ".";
  std::string service = "service";
  std::string out;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the flag's value and moves the loop past it; false means the flag
    // came last. The value is not inspected, so "--out --check" names a folder "--check".
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) return false;
      target = argv[++i];
      return true;
    };
    if (arg == "--check") {
      check = true;
    } else if (arg == "--root") {
      if (!value(root)) return usage();
    } else if (arg == "--service") {
      if (!value(service)) return usage();
    } else if (arg == "--out") {
      if (!value(out)) return usage();
    } else {
      return usage();
    }
  }
  servicec::Diagnostics diagnostics;
  const auto sources = servicec::read_sources(root + "/" + service, service, diagnostics);
  servicec::Compilation result;
  if (diagnostics.empty()) result = servicec::compile(sources, service, diagnostics);
  if (!diagnostics.empty()) {
    for (const auto& d : diagnostics.all()) std::cerr << d.text() << "\n";
    std::cerr << "servicec: " << diagnostics.all().size() << " error(s); nothing was written\n";
    return kDescriptionError;
  }
  // Chosen before the mode is, so --check compares against the --out folder too when one is given.
  const std::string target = out.empty() ? root : out;
  if (check) {
    std::vector<std::string> differences;
    if (!servicec::check_outputs(result.outputs, target, differences)) {
      for (const auto& d : differences) std::cerr << "servicec: " << d << "\n";
      std::cerr << "servicec: generated files are stale; run servicec from the repository root\n";
      return kStale;
    }
    return kOk;
  }
  std::string error;
  if (!servicec::write_outputs(result.outputs, target, error)) {
    std::cerr << "servicec: " << error << "\n";
    return kUsage;
  }
  return kOk;
}
