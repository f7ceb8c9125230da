#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>

#include "flatweave/message.h"
#include "service/dispatch.h"
#include "service/row_batch_writer.h"
#include "service/table_cursor.h"
#include "service/table_fields.h"

// Table and file streams: the first message at opening, then items made only as the client's credit
// reaches them, each within the message limit.
namespace peer::service {

namespace {

// Encodes rows [from, to) of a batch as one item, halving the batch until it fits the limit.
bool encode_batches(const flatweave::Layout* layout, const json& rows, std::size_t from, std::size_t to,
                    std::uint64_t limit, std::deque<Bytes>& out) {
  json batch = json::array();
  for (std::size_t i = from; i < to; ++i) batch.push_back(rows[i]);
  Bytes bytes = flatweave::write_message(layout, batch);
  if (bytes.size() <= limit) {
    out.push_back(std::move(bytes));
    return true;
  }
  if (to - from == 1) return false;
  const std::size_t mid = from + (to - from) / 2;
  return encode_batches(layout, rows, from, mid, limit, out) &&
         encode_batches(layout, rows, mid, to, limit, out);
}

// The rows after the first page, a batch at a time, read from the cursor when the session asks for the
// next item. Flat rows go straight into the batch buffers; a batch ends at kBatchRows rows or before
// the row that would take it past the limit.
class BatchProducer {
 public:
  BatchProducer(const Endpoint& endpoint, std::unique_ptr<RowCursor> cursor, json carried,
                std::uint64_t limit)
      : endpoint_(&endpoint), cursor_(std::move(cursor)), carried_(std::move(carried)), limit_(limit) {
    if (cursor_->flat()) writer_.emplace(endpoint_->item);
  }

  std::optional<Bytes> operator()() {
    try {
      if (!carried_.empty()) {
        // The rows the first page left out: few, so written the JSON way.
        const json rows = std::move(carried_);
        carried_ = json::array();
        if (!encode_batches(endpoint_->item, rows, 0, rows.size(), limit_, pending_))
          throw std::runtime_error(endpoint_->path + " row exceeds the message limit");
      }
      if (pending_.empty() && !done_) fill();
    } catch (const flatweave::WriteError& e) {
      throw std::runtime_error(endpoint_->path + " produced rows that do not fit their record: " + e.message);
    }
    if (pending_.empty()) return std::nullopt;
    Bytes item = std::move(pending_.front());
    pending_.pop_front();
    return item;
  }

 private:
  void fill() {
    if (!writer_) return fill_json();
    RowBatchWriter& w = *writer_;
    // The row held back from the last batch may pass the limit on its own too.
    if (w.rows() == 1 && w.message_size() > limit_)
      throw std::runtime_error(endpoint_->path + " row exceeds the message limit");
    const CursorRun run(*cursor_);
    while (w.rows() < kBatchRows) {
      if (!cursor_->next()) {
        done_ = true;
        break;
      }
      w.begin_row();
      cursor_->write_row(w);
      if (w.message_size() > limit_) {
        if (w.rows() == 1) throw std::runtime_error(endpoint_->path + " row exceeds the message limit");
        pending_.push_back(w.finish_holding_last());
        return;
      }
    }
    if (w.rows() > 0) pending_.push_back(w.finish());
  }

  void fill_json() {
    json rows = json::array();
    while (rows.size() < kBatchRows) {
      if (!cursor_->next()) {
        done_ = true;
        break;
      }
      rows.push_back(cursor_->row());
    }
    if (!rows.empty() && !encode_batches(endpoint_->item, rows, 0, rows.size(), limit_, pending_)) {
      throw std::runtime_error(endpoint_->path + " row exceeds the message limit");
    }
  }

  const Endpoint* endpoint_;
  std::shared_ptr<RowCursor> cursor_;  // shared: the session copies the producer
  json carried_;
  std::uint64_t limit_;
  std::optional<RowBatchWriter> writer_;
  std::deque<Bytes> pending_;
  bool done_ = false;
};

json current_row(const Endpoint& endpoint, RowCursor& cursor) {
  return cursor.flat() ? flat_row_json(endpoint.row, cursor) : cursor.row();
}

}  // namespace

std::size_t export_chunk_bytes(std::uint64_t file_size, std::uint64_t limit) {
  // A byte-sequence message is its 16-byte reference followed by the bytes.
  const std::uint64_t room = limit > 16 ? limit - 16 : 0;
  const std::uint64_t third = (file_size + kMinimumExportChunks - 1) / kMinimumExportChunks;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>({kExportChunkBytes, room, std::max<std::uint64_t>(third, 1)}));
}

Outcome Outcome::table(const Endpoint& endpoint, const json& rows, std::uint64_t limit) {
  if (!rows.is_array()) return error(tavix::ErrorCode::internal, endpoint.path + " rows are not a list");
  Outcome o = table(endpoint, std::make_shared<TableView>(json_rows(rows), std::nullopt), limit);
  // Handler rows are few: their items are all made at once, so a handler's caller can read them.
  try {
    while (o.produce) {
      if (auto item = o.produce()) {
        o.items.push_back(std::move(*item));
      } else {
        o.produce = nullptr;
      }
    }
  } catch (const std::exception& e) {
    return error(tavix::ErrorCode::internal, e.what());
  }
  return o;
}

Outcome Outcome::table(const Endpoint& endpoint, std::shared_ptr<const TableView> view, std::uint64_t limit) {
  return table(endpoint, view_cursor(endpoint.row, std::move(view)), limit);
}

Outcome Outcome::table(const Endpoint& endpoint, std::unique_ptr<RowCursor> cursor, std::uint64_t limit) {
  try {
    Outcome o;
    o.type = Type::stream;
    const std::uint64_t total = cursor->size();
    json page_rows = json::array();
    while (page_rows.size() < kFirstPageRows && cursor->next())
      page_rows.push_back(current_row(endpoint, *cursor));
    // The first page shrinks until it fits; the rows it leaves out lead the first batch.
    std::size_t first = page_rows.size();
    while (true) {
      json page = {{"rows", json::array()}, {"total", total}};
      for (std::size_t i = 0; i < first; ++i) page["rows"].push_back(page_rows[i]);
      o.body = flatweave::write_message(endpoint.result, page);
      if (o.body.size() <= limit) break;
      if (first == 0)
        return error(tavix::ErrorCode::message_too_large, endpoint.path + " page exceeds the message limit");
      first /= 2;
    }
    json carried = json::array();
    for (std::size_t i = first; i < page_rows.size(); ++i) carried.push_back(std::move(page_rows[i]));
    if (first < total) o.produce = BatchProducer(endpoint, std::move(cursor), std::move(carried), limit);
    return o;
  } catch (const flatweave::WriteError& e) {
    return error(tavix::ErrorCode::internal,
                 endpoint.path + " produced rows that do not fit their record: " + e.message);
  } catch (const std::runtime_error& e) {
    return error(tavix::ErrorCode::internal, e.what());
  }
}

Outcome Outcome::file(const Endpoint& endpoint, const Bytes& file, std::uint64_t limit) {
  Outcome o = file_reader(
      endpoint, file.size(),
      [&file](std::uint64_t at, std::size_t n) {
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(at + n));
      },
      limit);
  // Its items are all made now: the bytes are the caller's.
  while (o.produce) {
    if (auto item = o.produce()) {
      o.items.push_back(std::move(*item));
    } else {
      o.produce = nullptr;
    }
  }
  return o;
}

Outcome Outcome::file_reader(const Endpoint& endpoint, std::uint64_t size, FileRead read,
                             std::uint64_t limit) {
  Outcome o;
  o.type = Type::stream;
  o.body = flatweave::write_message(endpoint.result, nullptr);
  const std::size_t chunk = export_chunk_bytes(size, limit);
  if (chunk == 0)
    return error(tavix::ErrorCode::message_too_large, "message limit leaves no room for file chunks");
  if (size == 0) return o;
  o.produce = [item = endpoint.item, size, chunk, read = std::move(read),
               at = std::uint64_t{0}]() mutable -> std::optional<Bytes> {
    if (at >= size) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size - at));
    json bytes = json::binary(read(at, n));
    at += n;
    return flatweave::write_message(item, bytes);
  };
  return o;
}

}  // namespace peer::service
