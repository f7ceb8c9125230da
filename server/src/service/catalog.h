#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flatweave/layout.h"

// The service as the peer serves it: compatibility fields and every endpoint with its layouts,
// loaded once at start from the compiler's layout tables.
namespace peer::service {

enum class EndpointKind { call, table, export_stream, event };

struct Endpoint {
  std::size_t index = 0;  // manifest position
  std::string module;
  std::string method;
  std::string path;  // module::method
  EndpointKind kind = EndpointKind::call;
  std::string stable_id;
  std::string request_hash;
  std::string signature_hash;
  std::vector<const flatweave::Layout*> arguments;
  std::vector<std::string> argument_names;    // as the service description names them
  const flatweave::Layout* result = nullptr;  // call result, or a stream's initial message
  const flatweave::Layout* item = nullptr;    // stream items
  const flatweave::Layout* row = nullptr;     // table streams: the row record
};

struct Catalog {
  int protocol_major = 2;
  int protocol_minor = 0;
  std::string serialization_revision;
  std::string service_name;
  std::string fingerprint;
  std::unique_ptr<flatweave::Registry> registry = std::make_unique<flatweave::Registry>();
  std::vector<Endpoint> endpoints;
  std::map<std::string, const Endpoint*> by_path;
  std::map<std::string, const flatweave::Layout*> types;   // records and enums by stable name
  std::map<std::string, const flatweave::Layout*> codecs;  // the client's codecs by name, when listed

  const Endpoint* find(const std::string& path) const {
    const auto it = by_path.find(path);
    return it == by_path.end() ? nullptr : it->second;
  }
};

struct CatalogError {
  std::string message;
};

// Loads the layout tables (the endpoints of service.json, the records of types.json); throws
// CatalogError naming what is wrong.
[[nodiscard]] std::unique_ptr<Catalog> load_catalog(const nlohmann::json& service,
                                                    const nlohmann::json& types);
[[nodiscard]] std::unique_ptr<Catalog> load_catalog_folder(const std::string& folder);

// Indexes the endpoints by path once they are all in place.
void index_catalog(Catalog& catalog);

}  // namespace peer::service
