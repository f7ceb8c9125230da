/*
 * Turns a laid-out service into codecs, endpoint hashes and a fingerprint. derive_catalog walks
 * the endpoints in declared order; for each one it registers the root types, builds canonical
 * texts from the endpoint's head, its answer and the sorted record definitions, and hashes them.
 * Whatever record_text prints is therefore part of the contract, and changing its format changes
 * the hashes of endpoints that use records. Errors are gathered over the whole walk and only then
 * make the result empty.
 */
#include "catalog.h"

#include <set>
#include <stdexcept>

#include "sha256.h"
#include "type_layout_blob.h"

namespace servicec {
namespace {

// Collects records depth first. The name set removes duplicates and also ends the recursion on
// records that contain themselves; a type that is not a record is followed through inner until
// that is null.
void reachable(const Type* t, std::set<std::string>& names, std::vector<const Record*>& out) {
  if (t == nullptr) return;
  if (t->kind == Type::Kind::record) {
    if (!names.insert(t->record->name).second) return;
    out.push_back(t->record);
    for (const auto& f : t->record->fields) reachable(f.type, names, out);
    for (const auto& v : t->record->variants) reachable(v.type, names, out);
    return;
  }
  reachable(t->inner, names, out);
}

// Sorting by name makes the text independent of the order in which the roots reach the records: if
// B is reached before A, A is still printed first.
std::string definitions_text(const std::vector<const Type*>& roots) {
  std::set<std::string> names;
  std::vector<const Record*> records;
  for (const Type* t : roots) reachable(t, names, records);
  std::map<std::string, const Record*> sorted;
  for (const Record* r : records) sorted.emplace(r->name, r);
  std::string out;
  for (const auto& [name, r] : sorted) out += record_text(*r) + "\n";
  return out;
}

// Packs the first eight digest bytes, most significant first, so bytes 0,0,0,0,0,0,1,2 give 258.
// Only the path enters the hash, so changing an endpoint's types keeps its id.
std::string stable_id(const std::string& path) {
  const auto digest = sha256("Vantrel stable id " + path);
  std::uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id = (id << 8) | digest.at(static_cast<std::size_t>(i));
  return std::to_string(id);
}

// A type already in seen answers false. That ends cycles and loses nothing, because a hit on its
// first visit has already been returned up the stack.
bool reaches_pooled_str(const Type* t, std::set<const Type*>& seen) {
  if (t == nullptr || !seen.insert(t).second) return false;
  if (t->kind == Type::Kind::pooled_str) return true;
  if (t->kind == Type::Kind::record) {
    for (const auto& f : t->record->fields) {
      if (reaches_pooled_str(f.type, seen)) return true;
    }
    for (const auto& v : t->record->variants) {
      if (reaches_pooled_str(v.type, seen)) return true;
    }
    return false;
  }
  return reaches_pooled_str(t->inner, seen);
}

}  // namespace

std::string record_text(const Record& r) {
  std::string out;
  switch (r.kind) {
    case Record::Kind::structure:
      out = "struct " + r.name;
      break;
    case Record::Kind::tuple:
      out = "tuple " + r.name;
      break;
    case Record::Kind::enumeration:
      out = "enum " + r.name + ": " + scalar_info(r.tag).name;
      break;
  }
  out += " align " + std::to_string(r.minimum_align) + " {";
  for (const auto& f : r.fields) {
    // Tuple fields are positional, so their names stay out of the text. A struct P with alignment
    // 4 and a field x whose type key is u32 gives "struct P align 4 { x: u32; }".
    out += r.kind == Record::Kind::tuple ? " " + f.type->key + ";" : " " + f.name + ": " + f.type->key + ";";
  }
  for (const auto& v : r.variants) {
    out += " " + v.name;
    if (v.type->kind != Type::Kind::unit) out += "(" + v.type->key + ")";
    out += " = " + decimal_text(v.discriminant) + ";";
  }
  return out + " }";
}

std::size_t Catalog::codec_of(const Type* root) const {
  auto it = index_.find(root);
  if (it == index_.end()) throw std::out_of_range("no codec for " + root->key);
  return it->second;
}

std::vector<const Type*> endpoint_roots(const Endpoint& e) {
  std::vector<const Type*> roots;
  for (const auto& a : e.arguments) roots.push_back(a.type);
  if (e.kind == EndpointKind::call) {
    roots.push_back(e.result);
  } else {
    roots.push_back(e.initial);
    roots.push_back(e.item);
  }
  return roots;
}

std::optional<Catalog> derive_catalog(const Service& service, Diagnostics& diagnostics) {
  Catalog c;
  std::map<std::string, std::string> ids;
  std::string all_signatures;
  for (const auto& e : service.endpoints) {
    for (const Type* t : endpoint_roots(e)) {
      if (t->kind == Type::Kind::unit || c.index_.count(t) != 0) continue;
      // A pooled string names a range of a pooled root's pool, so it cannot stand anywhere else.
      std::set<const Type*> seen;
      if (t->kind != Type::Kind::pooled_root && reaches_pooled_str(t, seen)) {
        diagnostics.error(e.pos, "PooledStr reached outside a table stream by " + t->key + " of " + e.path);
      }
      // The size before the append is the new codec's position. The index is keyed by pointer, so
      // roots share a codec only when they are the same Type object.
      c.index_.emplace(t, c.codecs.size());
      c.codecs.push_back(Codec{t, type_layout_blob(*t)});
    }
    std::vector<const Type*> request;
    std::string head =
        "service " + service.name + "\npath " + e.path + "\nkind " + kind_text(e.kind) + "\narguments";
    for (const auto& a : e.arguments) {
      head += " " + a.type->key + ";";
      request.push_back(a.type);
    }
    head += "\n";
    Contract k;
    k.request_text = "request\n" + head + "types\n" + definitions_text(request);
    // The answer goes into the signature text alone: a changed result type moves signature_hash
    // but leaves request_hash as it was.
    std::string answer = e.kind == EndpointKind::call
                             ? "result " + e.result->key + "\n"
                             : "initial " + e.initial->key + "\nitem " + e.item->key + "\n";
    k.signature_text = "signature\n";
    k.signature_text += head;
    k.signature_text += answer;
    k.signature_text += "types\n";
    k.signature_text += definitions_text(endpoint_roots(e));
    k.request_hash = sha256_hex(k.request_text);
    k.signature_hash = sha256_hex(k.signature_text);
    k.stable_id = stable_id(e.path);
    if (k.stable_id == "0") diagnostics.error(e.pos, "stable id of " + e.path + " is zero");
    // emplace keeps the first entry, so the message can name the earlier path. Declaring one path
    // twice ends up here too.
    if (auto [it, fresh] = ids.emplace(k.stable_id, e.path); !fresh) {
      diagnostics.error(e.pos, "stable id of " + e.path + " collides with " + it->second);
    }
    // Has to precede the move of k below. Appending in declared order makes the fingerprint depend
    // on the order of the endpoints.
    all_signatures += k.signature_text;
    c.contracts.push_back(std::move(k));
  }
  c.fingerprint = sha256_hex(all_signatures);
  if (!diagnostics.empty()) return std::nullopt;
  return c;
}

}  // namespace servicec
