/*
 * Walks a layout recursively and builds a JSON value of the same shape. One running seed rises at
 * each node visited and shapes most of the numbers and texts made there, so neighbouring members
 * usually differ while the same layout gives the same value again. Sequences are filled only while
 * the depth is under a limit, which ends records that contain themselves through a sequence.
 */
#include "service/sample_value.h"

#include <string>

namespace peer::service {

namespace fw = flatweave;
using nlohmann::json;

namespace {

// Recursive records stop growing at this depth (their sequences turn empty).
constexpr int kMaximumDepth = 3;

json scalar(const fw::Layout* l, int seed) {
  // Both words are non-zero and the lower one has its top bit set, so swapped words or a
  // sign-extended lower word give a different number.
  if (l->split) return {{"upper", 1 + seed % 1000}, {"lower", 0xFFFFFFF0u}};
  switch (l->scalar) {
    case fw::Scalar::u8:
      // The 8- to 32-bit samples stay in range but far from zero: u8 gives 200 to 249, which would
      // turn negative if read as signed.
      return 200 + seed % 50;
    case fw::Scalar::i8:
      return -100 - seed % 20;
    case fw::Scalar::u16:
      return 60000 + seed % 5000;
    case fw::Scalar::i16:
      return -30000 - seed % 2000;
    case fw::Scalar::u32:
      return 4000000000u + static_cast<unsigned>(seed % 1000);
    case fw::Scalar::i32:
      return -2000000000 - seed % 1000;
    // 64-bit samples stay below 2^53 so that JSON readers keep them exact.
    case fw::Scalar::u64:
      return (std::uint64_t{1} << 52) + static_cast<std::uint64_t>(seed);
    case fw::Scalar::i64:
      return -(std::int64_t{1} << 51) - seed;
    case fw::Scalar::u128:
    case fw::Scalar::i128:
      return 12345 + seed;
    case fw::Scalar::f32:
      return 1.5 + seed;
    case fw::Scalar::f64:
      return -1234.5625 - seed;
    case fw::Scalar::boolean:
      return seed % 2 == 0;
    case fw::Scalar::character:
      return 0x1F600 + seed % 64;
  }
  return 0;
}

json sample(const fw::Layout* l, int depth, int& seed) {
  ++seed;
  switch (l->kind) {
    case fw::Kind::unit:
      return nullptr;
    case fw::Kind::scalar:
      return scalar(l, seed);
    case fw::Kind::string_ref:
    case fw::Kind::pooled_str:
      return "Perù " + std::to_string(seed) + " 😀";
    case fw::Kind::padded:
      return sample(l->target, depth, seed);
    case fw::Kind::element_ref:
    case fw::Kind::pooled_root:
      return sample(l->target, depth + 1, seed);
    case fw::Kind::slice_ref: {
      const fw::Layout* e = l->target;
      if (e->kind == fw::Kind::scalar && e->scalar == fw::Scalar::u8) {
        return json::binary({0, 1, 0xFF, static_cast<std::uint8_t>(seed % 256)});
      }
      json list = json::array();
      // Elements sit one level deeper, so nested sequences are filled at depths 0, 1 and 2, and
      // one at depth 3 is empty.
      if (depth < kMaximumDepth) {
        for (int i = 0; i < 2; ++i) list.push_back(sample(e, depth + 1, seed));
      }
      return list;
    }
    case fw::Kind::structure: {
      json object = json::object();
      for (const fw::Field& f : l->fields) object[f.name] = sample(f.layout, depth, seed);
      return object;
    }
    case fw::Kind::enumeration: {
      const fw::Variant& v = l->variants.back();
      json value = {{"variant", v.name}};
      // A unit variant has no "value" key at all, rather than a null one.
      if (v.layout->kind != fw::Kind::unit) value["value"] = sample(v.layout, depth, seed);
      return value;
    }
  }
  return nullptr;
}

}  // namespace

json sample_value(const fw::Layout* layout) {
  int seed = 0;
  return sample(layout, 0, seed);
}

}  // namespace peer::service
