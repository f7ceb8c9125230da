#pragma once

#include <string>

#include "catalog.h"
#include "ir.h"
#include "output.h"

namespace servicec {

// Fixed values of the manifest.
struct ServiceConstants {
  int protocol_major = 2;
  int protocol_minor = 0;
  std::string serialization_revision = "flatweave-2026-07-15";
};

// The layout tables of the peer (server/generated/*.json); format in TABLES.md.
void emit_tables(const Service& service, const Catalog& catalog, const ServiceConstants& constants,
                 OutputSet& out);

// The TypeScript data files of src/tavix-api/: manifest, blobs, schemas, codecs, permission catalogue.
void emit_typescript(const Service& service, const Catalog& catalog, const ServiceConstants& constants,
                     OutputSet& out);

// The TypeScript binding modules, response decoder, endpoint registry and api of src/tavix-api/.
void emit_bindings(const Service& service, const Catalog& catalog, OutputSet& out);

// The first line of every generated file.
std::string generated_line(const std::string& source);

}  // namespace servicec
