#include "service/row_batch_writer.h"

#include <cstring>

#include "flatweave/message.h"
#include "flatweave/utf8.h"
#include "service/table_fields.h"

namespace peer::service {

namespace fw = flatweave;

namespace {

template <class T>
void store(std::vector<std::uint8_t>& out, std::uint64_t p, T v) {
  std::memcpy(out.data() + p, &v, sizeof(T));
}

void store_scalar(std::vector<std::uint8_t>& out, std::uint64_t p, const fw::Layout* l, const Cell& c) {
  if (l->split) {
    store<std::uint32_t>(out, p, static_cast<std::uint32_t>(c.bits));
    store<std::uint32_t>(out, p + 4, static_cast<std::uint32_t>(c.bits >> 32));
    return;
  }
  switch (l->scalar) {
    case fw::Scalar::f32:
      return store<float>(out, p, static_cast<float>(c.real));
    case fw::Scalar::f64:
      return store<double>(out, p, c.real);
    case fw::Scalar::boolean:
      return store<std::uint8_t>(out, p, c.bits != 0 ? 1 : 0);
    default:
      // Little-endian: the low bytes of the value are the value of a narrower integer.
      std::memcpy(out.data() + p, &c.bits, fw::scalar_size(l->scalar));
  }
}

}  // namespace

bool flat_row(const fw::Layout* row) {
  if (row == nullptr || row->kind != fw::Kind::structure) return false;
  for (const fw::Field& f : row->fields) {
    const fw::Layout* l = unpadded(f.layout);
    const bool scalar =
        l->kind == fw::Kind::scalar && l->scalar != fw::Scalar::u128 && l->scalar != fw::Scalar::i128;
    if (!scalar && l->kind != fw::Kind::pooled_str) return false;
  }
  return true;
}

std::vector<std::uint8_t> write_row_batch(const fw::Layout* item, std::uint64_t count,
                                          const CellReader& cells) {
  const fw::Layout* slice = item->target;
  const fw::Layout* row = slice->target;
  const std::size_t fields = row->fields.size();
  std::vector<const fw::Layout*> kinds(fields);
  for (std::size_t k = 0; k < fields; ++k) kinds[k] = unpadded(row->fields[k].layout);

  // The rows' cells first: the pool holds their texts in traversal order.
  std::vector<Cell> values(count * fields);
  std::string pool;
  for (std::uint64_t i = 0; i < count; ++i) {
    for (std::size_t k = 0; k < fields; ++k) {
      Cell& c = values[i * fields + k];
      cells(i, k, c);
      if (kinds[k]->kind == fw::Kind::pooled_str) pool += c.text;
    }
  }
  if (fw::find_invalid_utf8({reinterpret_cast<const std::uint8_t*>(pool.data()), pool.size()}) >= 0) {
    throw fw::WriteError{"invalid UTF-8 text input"};
  }

  std::vector<std::uint8_t> out(item->size, 0);
  std::uint64_t cursor = item->size;
  auto claim = [&](std::uint64_t size, std::uint64_t alignment) {
    const std::uint64_t t = fw::align_up(cursor, alignment);
    cursor = t + size;
    out.resize(cursor, 0);
    return t;
  };
  store<std::uint64_t>(out, 8, pool.size());
  if (!pool.empty()) {
    const std::uint64_t t = claim(pool.size(), 1);
    store<std::int64_t>(out, 0, static_cast<std::int64_t>(t));
    std::memcpy(out.data() + t, pool.data(), pool.size());
  }
  const std::uint64_t s = claim(slice->size, slice->alignment);
  store<std::int64_t>(out, 16, static_cast<std::int64_t>(s - 16));
  store<std::uint64_t>(out, s + 8, count);
  if (count == 0 || row->size == 0) return out;
  const std::uint64_t t = claim(count * row->size, row->alignment);
  store<std::int64_t>(out, s, static_cast<std::int64_t>(t - s));
  std::uint64_t position = 0;  // in UTF-16 code units, as pooled strings count
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t base = t + i * row->size;
    for (std::size_t k = 0; k < fields; ++k) {
      const Cell& c = values[i * fields + k];
      const std::uint64_t p = base + row->fields[k].offset;
      if (kinds[k]->kind == fw::Kind::pooled_str) {
        const std::uint64_t length = fw::utf16_length(c.text);
        store<std::uint32_t>(out, p, static_cast<std::uint32_t>(position));
        store<std::uint32_t>(out, p + 4, static_cast<std::uint32_t>(length));
        position += length;
      } else {
        store_scalar(out, p, kinds[k], c);
      }
    }
  }
  return out;
}

}  // namespace peer::service
