/*
 * Gives tests a set of ready layouts and two helpers that patch numbers into a byte buffer. A test
 * creates one Layouts, passes its pointers to the code under test and keeps the object alive while
 * they are in use.
 */
#pragma once

#include <cstring>
#include <vector>

#include "flatweave/layout.h"
#include "flatweave/message.h"

// Layouts of the vectors shared by the reader and writer tests.
namespace peer::flatweave::testing {

// The registry must stay the first member: members are initialised in order of declaration, and
// the initialisers below call it or use layouts built above them.
struct Layouts {
  Registry r;
  const Layout* u8 = r.scalar(Scalar::u8);
  const Layout* u32 = r.scalar(Scalar::u32);
  const Layout* str = r.string_ref();
  // {a: u8, s: string, b: u32}
  const Layout* abc = r.structure("Abc", {{"a", u8}, {"s", str}, {"b", u32}});
  // {s: string, v: seq<u32>}
  const Layout* text_then_words = r.structure("TextThenWords", {{"s", str}, {"v", r.slice_ref(u32)}});
  const Layout* nested = r.slice_ref(r.slice_ref(u8));
  const Layout* split = r.structure("Split", {{"q", r.scalar(Scalar::i64, true)}});
  const Layout* optional_string =
      r.enumeration("OptionalString", Scalar::u8, {{"None", {0, r.unit()}}, {"Some", {1, str}}}, 8);
  const Layout* event = r.structure("InvalidationEvent",
                                    {{"sequence", r.scalar(Scalar::u64)},
                                     {"actor_user_id", r.padded(u32, 4)},
                                     {"domains", r.slice_ref(str)}},
                                    8);
  const Layout* row = r.structure("Row", {{"id", r.padded(u32, 4)}, {"name", r.pooled_str()}});
  const Layout* rows_root = r.pooled_root(r.slice_ref(row));
  const Layout* flags =
      r.structure("Flags", {{"b", r.scalar(Scalar::boolean)}, {"c", r.scalar(Scalar::character)}});
  const Layout* bytes = r.slice_ref(u8);
};

// Copies the bytes in the machine's own order, at any alignment. The buffer is not grown or
// checked, so at + 8 must not exceed its size.
inline void put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
  std::memcpy(b.data() + at, &v, 8);
}
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

}  // namespace peer::flatweave::testing
