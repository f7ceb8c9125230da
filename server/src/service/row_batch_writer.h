#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "flatweave/layout.h"
#include "service/table_source.h"

// A direct writer of table batches (a pooled root of a row sequence) for row records made only of
// scalars and pooled strings: the same bytes as the JSON writer, without building JSON per row.
namespace peer::service {

[[nodiscard]] bool flat_row(const flatweave::Layout* row);

using CellReader = std::function<void(std::uint64_t row, std::size_t field, Cell& out)>;

// `item` is the stream item layout (pooled root of a slice of a flat row record); throws
// flatweave::WriteError for a text that is not UTF-8.
[[nodiscard]] std::vector<std::uint8_t> write_row_batch(const flatweave::Layout* item, std::uint64_t count,
                                                        const CellReader& cells);

}  // namespace peer::service
