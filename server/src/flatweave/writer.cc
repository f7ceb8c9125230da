/*
 * Turns a JSON value into one flat byte message laid out by a Layout tree. write_message hands
 * both to an Emitter, which reserves the root at the front and then walks layout and value
 * together, storing fixed parts in place and appending strings, slices and referenced values
 * behind them. References are signed distances from their own position. Pooled roots take two
 * walks: collect gathers the text, then the normal walk writes ranges into it, so both must visit
 * the strings in the same order. Input that does not fit its layout ends the walk with an
 * exception.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "flatweave/message.h"

namespace peer::flatweave {

namespace {

[[noreturn]] void refuse(const std::string& subject) { throw WriteError{"invalid " + subject + " input"}; }

const char* scalar_name(Scalar s) {
  switch (s) {
    case Scalar::u8:
      return "u8";
    case Scalar::i8:
      return "i8";
    case Scalar::u16:
      return "u16";
    case Scalar::i16:
      return "i16";
    case Scalar::u32:
      return "u32";
    case Scalar::i32:
      return "i32";
    case Scalar::u64:
      return "u64";
    case Scalar::i64:
      return "i64";
    case Scalar::u128:
      return "u128";
    case Scalar::i128:
      return "i128";
    case Scalar::f32:
      return "f32";
    case Scalar::f64:
      return "f64";
    case Scalar::boolean:
      return "bool";
    case Scalar::character:
      return "char";
  }
  return "scalar";
}

// All positions are offsets into out_, not pointers, because claim may grow the vector and move
// its bytes. An Emitter serves one message: an exception inside a pooled root leaves pooled_ set.
class Emitter {
 public:
  std::vector<std::uint8_t> run(const Layout* root, const json& value) {
    // The zero fill gives padding, empty references and unused enum payload bytes a defined value;
    // later code relies on it and skips such bytes.
    out_.assign(root->size, 0);
    cursor_ = root->size;
    write(root, 0, value);
    return std::move(out_);
  }

 private:
  template <class T>
  void store(std::uint64_t p, T v) {
    std::memcpy(out_.data() + p, &v, sizeof(T));
  }

  // Reserves size bytes at the next aligned position and returns it. With the cursor at 13, a
  // claim of 8 bytes aligned to 4 starts at 16 and leaves the cursor at 24; the gap of three bytes
  // stays zero.
  std::uint64_t claim(std::uint64_t size, std::uint64_t alignment) {
    const std::uint64_t t = align_up(cursor_, alignment);
    cursor_ = t + size;
    // Checked before the resize, so a message past 64 times the default limit is refused without
    // its memory being allocated.
    if (cursor_ > kDefaultMaximumMessageBytes * 64)
      throw WriteError{"invalid writer allocation overflow input"};
    out_.resize(cursor_, 0);
    return t;
  }

  // A reference at p to n bytes of alignment 1 (a string or a byte slice).
  void byte_block(std::uint64_t p, const std::uint8_t* data, std::size_t n) {
    store<std::uint64_t>(p + 8, n);
    if (n == 0) return;
    const std::uint64_t t = claim(n, 1);
    // The distance counts from p, so a reference at 8 to data at 24 holds 16.
    store<std::int64_t>(p, static_cast<std::int64_t>(t - p));
    std::memcpy(out_.data() + t, data, n);
  }

  void write(const Layout* l, std::uint64_t p, const json& v) {
    switch (l->kind) {
      case Kind::unit:
        return;
      case Kind::scalar:
        return scalar(l, p, v);
      case Kind::structure:
        if (!v.is_object()) refuse("struct value");
        // Members are looked up by field name: a missing one is refused, an extra one in the JSON
        // is ignored. The order of the fields decides the order of the claims they make.
        for (const Field& f : l->fields) {
          const auto it = v.find(f.name);
          if (it == v.end()) refuse("struct value");
          write(f.layout, p + f.offset, *it);
        }
        return;
      case Kind::padded:
        return write(l->target, p, v);
      case Kind::enumeration:
        return enumeration(l, p, v);
      case Kind::string_ref: {
        if (!v.is_string()) refuse("string");
        const std::string& s = v.get_ref<const std::string&>();
        const auto* data = reinterpret_cast<const std::uint8_t*>(s.data());
        if (find_invalid_utf8({data, s.size()}) >= 0) throw WriteError{"invalid UTF-8"};
        return byte_block(p, data, s.size());
      }
      case Kind::slice_ref:
        return slice(l, p, v);
      case Kind::element_ref: {
        // A target without bytes gets no claim and its reference stays 0, but the value is still
        // walked so that a wrong shape is refused.
        if (l->target->size == 0) return write(l->target, 0, v);
        const std::uint64_t t = claim(l->target->size, l->target->alignment);
        store<std::int64_t>(p, static_cast<std::int64_t>(t - p));
        return write(l->target, t, v);
      }
      case Kind::pooled_str:
        return pooled_str(p, v);
      case Kind::pooled_root:
        return pooled_root(l, p, v);
    }
  }

  void scalar(const Layout* l, std::uint64_t p, const json& v) {
    const Scalar s = l->scalar;
    // Split integers are two 32-bit words, the lower one first: upper 1 and lower 2 become the
    // words 2 and 1, which is 4294967298 as one little-endian number.
    if (l->split) {
      if (!v.is_object() || !v.contains("upper") || !v.contains("lower")) refuse("split 64-bit integer");
      const json& upper = v["upper"];
      const json& lower = v["lower"];
      auto word = [](const json& w) {
        // An unsigned JSON number beyond the signed range turns negative in this conversion and
        // fails the first comparison.
        return w.is_number_integer() && w.get<std::int64_t>() >= 0 && w.get<std::int64_t>() <= 0xFFFFFFFFll;
      };
      if (!word(upper) || !word(lower)) refuse("split 64-bit integer");
      store<std::uint32_t>(p, lower.get<std::uint32_t>());
      store<std::uint32_t>(p + 4, upper.get<std::uint32_t>());
      return;
    }
    switch (s) {
      case Scalar::f32:
        if (!v.is_number()) refuse("f32");
        return store<float>(p, static_cast<float>(v.get<double>()));
      case Scalar::f64:
        if (!v.is_number()) refuse("f64");
        return store<double>(p, v.get<double>());
      case Scalar::boolean:
        if (!v.is_boolean()) refuse("bool");
        out_[p] = v.get<bool>() ? 1 : 0;
        return;
      case Scalar::u128:
      case Scalar::i128: {
        // 128-bit values of this service's data are small; they travel as JSON integers.
        if (!v.is_number_integer()) refuse(scalar_name(s));
        if (v.is_number_unsigned()) {
          store<std::uint64_t>(p, v.get<std::uint64_t>());
        } else {
          const auto x = v.get<std::int64_t>();
          if (x < 0 && s == Scalar::u128) refuse(scalar_name(s));
          store<std::int64_t>(p, x);
          // The upper half repeats the sign: -5 gets an upper half of all one bits, while 5 gets
          // an upper half of 0.
          store<std::int64_t>(p + 8, x < 0 ? -1 : 0);
        }
        return;
      }
      default:
        break;
    }
    if (!v.is_number_integer()) {
      if (s != Scalar::character || !v.is_string()) refuse(scalar_name(s));
    }
    if (s == Scalar::u64) {
      if (v.is_number_unsigned()) return store<std::uint64_t>(p, v.get<std::uint64_t>());
      if (v.get<std::int64_t>() < 0) refuse("u64");
      return store<std::uint64_t>(p, static_cast<std::uint64_t>(v.get<std::int64_t>()));
    }
    if (s == Scalar::i64) {
      // The check comes before the signed conversion, which would turn 9223372036854775808 into a
      // negative number instead of failing.
      if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        refuse("i64");
      return store<std::int64_t>(p, v.get<std::int64_t>());
    }
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      refuse(scalar_name(s));
    const auto x = v.get<std::int64_t>();
    auto range = [&](std::int64_t lo, std::int64_t hi) {
      if (x < lo || x > hi) refuse(scalar_name(s));
    };
    switch (s) {
      case Scalar::u8:
        range(0, 255);
        out_[p] = static_cast<std::uint8_t>(x);
        return;
      case Scalar::i8:
        range(-128, 127);
        store<std::int8_t>(p, static_cast<std::int8_t>(x));
        return;
      case Scalar::u16:
        range(0, 65535);
        store<std::uint16_t>(p, static_cast<std::uint16_t>(x));
        return;
      case Scalar::i16:
        range(-32768, 32767);
        store<std::int16_t>(p, static_cast<std::int16_t>(x));
        return;
      case Scalar::u32:
        range(0, 0xFFFFFFFFll);
        store<std::uint32_t>(p, static_cast<std::uint32_t>(x));
        return;
      case Scalar::i32:
        range(INT32_MIN, INT32_MAX);
        store<std::int32_t>(p, static_cast<std::int32_t>(x));
        return;
      case Scalar::character:
        range(0, 0x10FFFF);
        if (x >= 0xD800 && x <= 0xDFFF) refuse("char");
        store<std::uint32_t>(p, static_cast<std::uint32_t>(x));
        return;
      default:
        refuse(scalar_name(s));
    }
  }

  // Writes the tag at p and the payload of the first variant with the given name at the payload
  // offset. Bytes a smaller payload leaves over stay zero. A unit variant needs no "value" member.
  void enumeration(const Layout* l, std::uint64_t p, const json& v) {
    if (!v.is_object() || !v.contains("variant") || !v["variant"].is_string()) refuse("enum value");
    const std::string& name = v["variant"].get_ref<const std::string&>();
    for (const Variant& variant : l->variants) {
      if (variant.name != name) continue;
      switch (scalar_size(l->tag->scalar)) {
        case 1:
          out_[p] = static_cast<std::uint8_t>(variant.discriminant);
          break;
        case 2:
          store<std::uint16_t>(p, static_cast<std::uint16_t>(variant.discriminant));
          break;
        case 4:
          store<std::uint32_t>(p, static_cast<std::uint32_t>(variant.discriminant));
          break;
        default:
          store<std::int64_t>(p, variant.discriminant);
          break;
      }
      if (variant.layout->kind != Kind::unit) {
        const auto it = v.find("value");
        if (it == v.end()) refuse("enum value");
        write(variant.layout, p + l->payload_offset, *it);
      }
      return;
    }
    refuse("enum variant");
  }

  void slice(const Layout* l, std::uint64_t p, const json& v) {
    const Layout* e = l->target;
    const bool bytes = e->kind == Kind::scalar && e->scalar == Scalar::u8;
    if (bytes && v.is_binary()) {
      const auto& b = v.get_binary();
      return byte_block(p, b.data(), b.size());
    }
    if (!v.is_array()) refuse("slice value");
    store<std::uint64_t>(p + 8, v.size());
    const std::uint64_t z = v.size() * e->size;
    // Either there are no items or they take up no bytes. The count is already stored and the
    // offset stays 0; zero-sized items are still checked.
    if (z == 0) {
      for (const json& item : v) write(e, 0, item);
      return;
    }
    // The whole run is claimed at once, so the items stay adjacent and what they refer to follows
    // the run. Three items of 8 bytes starting at 24 sit at 24, 32 and 40, and the next claim
    // starts at 48 or later.
    const std::uint64_t t = claim(z, e->alignment);
    store<std::int64_t>(p, static_cast<std::int64_t>(t - p));
    std::uint64_t at = t;
    for (const json& item : v) {
      write(e, at, item);
      at += e->size;
    }
  }

  // Gathers the pooled strings of a logical root in traversal order.
  void collect(const Layout* l, const json& v) {
    // Visits children in the order write does, since pooled_str later expects the same sequence.
    // Wrong shapes of slices and enums are passed over here; the write that follows refuses them.
    switch (l->kind) {
      case Kind::pooled_str:
        if (!v.is_string()) refuse("pooled string");
        pool_ += v.get_ref<const std::string&>();
        return;
      case Kind::structure:
        if (!v.is_object()) refuse("struct value");
        for (const Field& f : l->fields) {
          const auto it = v.find(f.name);
          if (it == v.end()) refuse("struct value");
          collect(f.layout, *it);
        }
        return;
      case Kind::padded:
      case Kind::element_ref:
        return collect(l->target, v);
      case Kind::slice_ref:
        if (v.is_array()) {
          for (const json& item : v) collect(l->target, item);
        }
        return;
      case Kind::enumeration:
        if (v.is_object() && v.contains("variant") && v["variant"].is_string()) {
          for (const Variant& variant : l->variants) {
            if (variant.name == v["variant"].get_ref<const std::string&>() && v.contains("value")) {
              collect(variant.layout, v["value"]);
            }
          }
        }
        return;
      default:
        return;
    }
  }

  void pooled_root(const Layout* l, std::uint64_t p, const json& v) {
    // pool_ and its two positions serve one root at a time, so a pooled root inside another is
    // refused.
    if (pooled_) refuse("nested pooled root");
    pool_.clear();
    collect(l->target, v);
    const auto* data = reinterpret_cast<const std::uint8_t*>(pool_.data());
    if (find_invalid_utf8({data, pool_.size()}) >= 0) throw WriteError{"invalid UTF-8 text input"};
    pooled_ = true;
    store<std::uint64_t>(p + 8, pool_.size());
    if (!pool_.empty()) {
      const std::uint64_t t = claim(pool_.size(), 1);
      store<std::int64_t>(p, static_cast<std::int64_t>(t - p));
      std::memcpy(out_.data() + t, pool_.data(), pool_.size());
    }
    pool_position_ = 0;
    pool_read_ = 0;
    const Layout* target = l->target;
    if (target->size == 0) {
      write(target, 0, v);
    } else {
      const std::uint64_t t = claim(target->size, target->alignment);
      // This second reference sits at p + 16 and counts from there. With p at 0 and the target at
      // 48 it holds 32.
      store<std::int64_t>(p + 16, static_cast<std::int64_t>(t - p - 16));
      write(target, t, v);
    }
    pooled_ = false;
  }

  void pooled_str(std::uint64_t p, const json& v) {
    if (!pooled_ || !v.is_string()) refuse("pooled string");
    const std::string& s = v.get_ref<const std::string&>();
    // Confirms that this walk meets the text collected by the first one at the same place; a
    // difference in order or content would give ranges into the wrong text.
    if (pool_.compare(pool_read_, s.size(), s) != 0) refuse("pooled string changed after measurement");
    pool_read_ += s.size();
    const std::uint64_t len = utf16_length(s);
    store<std::uint32_t>(p, static_cast<std::uint32_t>(pool_position_));
    store<std::uint32_t>(p + 4, static_cast<std::uint32_t>(len));
    // pool_read_ counts UTF-8 bytes, pool_position_ UTF-16 units. After "é" they stand at 2 and 1,
    // so a following "ab" is written as start 1, length 2.
    pool_position_ += len;
  }

  std::vector<std::uint8_t> out_;
  std::uint64_t cursor_ = 0;
  bool pooled_ = false;
  std::string pool_;
  std::uint64_t pool_position_ = 0;
  std::size_t pool_read_ = 0;
};

}  // namespace

std::vector<std::uint8_t> write_message(const Layout* root, const json& value) {
  Emitter emitter;
  return emitter.run(root, value);
}

}  // namespace peer::flatweave
