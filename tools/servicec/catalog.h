#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "ir.h"

namespace servicec {

// What the hash pass derives from a laid-out service: the codecs, the endpoint identities and the
// fingerprint.
struct Contract {
  std::string stable_id;  // decimal, non-zero
  std::string request_hash;
  std::string signature_hash;
  std::string request_text;
  std::string signature_text;
};

struct Codec {
  const Type* root = nullptr;
  std::vector<std::uint8_t> blob;
};

struct Catalog {
  std::vector<Codec> codecs;        // one per distinct root type except unit, in order of first use
  std::vector<Contract> contracts;  // parallel to Service::endpoints
  std::string fingerprint;

  [[nodiscard]] std::size_t codec_of(const Type* root) const;

 private:
  friend std::optional<Catalog> derive_catalog(const Service&, Diagnostics&);
  std::map<const Type*, std::size_t> index_;
};

// Every root type of an endpoint in the order the codecs take them: arguments, then result, or
// initial message and item.
std::vector<const Type*> endpoint_roots(const Endpoint& e);

std::optional<Catalog> derive_catalog(const Service& service, Diagnostics& diagnostics);

// The canonical text of a record's declaration, as hashed.
std::string record_text(const Record& r);

}  // namespace servicec
