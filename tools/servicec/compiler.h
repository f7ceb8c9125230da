#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog.h"
#include "diagnostics.h"
#include "ir.h"
#include "output.h"

namespace servicec {

struct Source {
  std::string path;  // as shown in messages and in the generated files ("service/general.svc")
  std::string text;
};

// Reads every *.svc file of `folder` (sorted by name); `label` replaces the folder in their paths.
std::vector<Source> read_sources(const std::string& folder, const std::string& label,
                                 Diagnostics& diagnostics);

struct Compilation {
  std::optional<Service> service;
  std::optional<Catalog> catalog;
  OutputSet outputs;  // empty unless every pass succeeded
};

// parse -> resolve -> layout -> hash -> emit; stops after the first pass that reports an error.
// Without `emit`, the passes stop after hashing (for callers that only inspect the service).
Compilation compile(const std::vector<Source>& sources, const std::string& label, Diagnostics& diagnostics,
                    bool emit = true);

}  // namespace servicec
