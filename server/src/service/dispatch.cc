#include "service/dispatch.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>

#include "flatweave/message.h"
#include "service/row_batch_writer.h"
#include "service/tables.h"

namespace peer::service {

Outcome Outcome::error(tavix::ErrorCode code, std::string message) {
  Outcome o;
  o.type = Type::error;
  o.code = code;
  o.message = std::move(message);
  return o;
}

Outcome Outcome::value(const Endpoint& endpoint, const json& result) {
  try {
    Outcome o;
    o.body = flatweave::write_message(endpoint.result, result);
    return o;
  } catch (const flatweave::WriteError& e) {
    return error(tavix::ErrorCode::internal,
                 endpoint.path + " produced a value that does not fit its record: " + e.message);
  }
}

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

// The rows after the first page, a batch at a time, encoded when the session asks for the next item.
class BatchProducer {
 public:
  BatchProducer(const Endpoint& endpoint, std::shared_ptr<const TableView> view, std::uint64_t from,
                std::uint64_t limit)
      : endpoint_(&endpoint), view_(std::move(view)), at_(from), limit_(limit) {}

  std::optional<Bytes> operator()() {
    if (pending_.empty() && at_ < view_->size()) {
      const std::uint64_t to = std::min<std::uint64_t>(view_->size(), at_ + kBatchRows);
      try {
        if (!encode(at_, to)) {
          throw std::runtime_error(endpoint_->path + " row exceeds the message limit");
        }
      } catch (const flatweave::WriteError& e) {
        throw std::runtime_error(endpoint_->path +
                                 " produced rows that do not fit their record: " + e.message);
      }
      at_ = to;
    }
    if (pending_.empty()) return std::nullopt;
    Bytes item = std::move(pending_.front());
    pending_.pop_front();
    return item;
  }

 private:
  // Rows [from, to) of the view as items of at most the limit, halving the batch until each fits.
  bool encode(std::uint64_t from, std::uint64_t to) {
    Cell probe;
    if (flat_row(endpoint_->row) && view_->cell(from, 0, probe)) return encode_flat(from, to);
    json rows = json::array();
    for (std::uint64_t i = from; i < to; ++i) rows.push_back(view_->row(i));
    return encode_batches(endpoint_->item, rows, 0, rows.size(), limit_, pending_);
  }

  bool encode_flat(std::uint64_t from, std::uint64_t to) {
    Bytes bytes = write_row_batch(endpoint_->item, to - from, [&](std::uint64_t i, std::size_t k, Cell& c) {
      view_->cell(from + i, k, c);
    });
    if (bytes.size() <= limit_) {
      pending_.push_back(std::move(bytes));
      return true;
    }
    if (to - from == 1) return false;
    const std::uint64_t mid = from + (to - from) / 2;
    return encode_flat(from, mid) && encode_flat(mid, to);
  }

  const Endpoint* endpoint_;
  std::shared_ptr<const TableView> view_;
  std::uint64_t at_;
  std::uint64_t limit_;
  std::deque<Bytes> pending_;
};

}  // namespace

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
  try {
    Outcome o;
    o.type = Type::stream;
    std::uint64_t first = std::min<std::uint64_t>(view->size(), kFirstPageRows);
    json page_rows = json::array();
    for (std::uint64_t i = 0; i < first; ++i) page_rows.push_back(view->row(i));
    // The first page shrinks until it fits; the rest follow as items.
    while (true) {
      json page = {{"rows", json::array()}, {"total", view->size()}};
      for (std::uint64_t i = 0; i < first; ++i) page["rows"].push_back(page_rows[i]);
      o.body = flatweave::write_message(endpoint.result, page);
      if (o.body.size() <= limit) break;
      if (first == 0)
        return error(tavix::ErrorCode::message_too_large, endpoint.path + " page exceeds the message limit");
      first /= 2;
    }
    if (first < view->size()) o.produce = BatchProducer(endpoint, std::move(view), first, limit);
    return o;
  } catch (const flatweave::WriteError& e) {
    return error(tavix::ErrorCode::internal,
                 endpoint.path + " produced rows that do not fit their record: " + e.message);
  }
}

Outcome Outcome::file(const Endpoint& endpoint, const Bytes& file, std::uint64_t limit) {
  Outcome o;
  o.type = Type::stream;
  o.body = flatweave::write_message(endpoint.result, nullptr);
  // A byte-sequence message is its 16-byte reference followed by the bytes.
  const std::uint64_t room = limit > 16 ? limit - 16 : 0;
  const std::uint64_t third = (file.size() + kMinimumExportChunks - 1) / kMinimumExportChunks;
  const std::size_t chunk = static_cast<std::size_t>(
      std::min<std::uint64_t>({kExportChunkBytes, room, std::max<std::uint64_t>(third, 1)}));
  if (chunk == 0)
    return error(tavix::ErrorCode::message_too_large, "message limit leaves no room for file chunks");
  for (std::size_t at = 0; at < file.size(); at += chunk) {
    const std::size_t n = std::min(chunk, file.size() - at);
    json item = json::binary(Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                                   file.begin() + static_cast<std::ptrdiff_t>(at + n)));
    o.items.push_back(flatweave::write_message(endpoint.item, item));
  }
  return o;
}

Outcome Outcome::stream(const Endpoint& endpoint, const json& initial, Feed feed) {
  Outcome o = value(endpoint, initial);
  if (o.type == Type::error) return o;
  o.type = Type::stream;
  o.feed = std::move(feed);
  return o;
}

Outcome Handlers::dispatch(CallContext& context) const {
  const Endpoint& endpoint = context.endpoint;
  if (const auto it = handlers_.find(endpoint.path); it != handlers_.end()) return it->second(context);
  if (endpoint.kind == EndpointKind::table) {
    if (auto o = serve_table(context)) return std::move(*o);
  }
  if (endpoint.kind == EndpointKind::export_stream) {
    if (auto o = serve_table_export(context)) return std::move(*o);
  }
  if (endpoint.kind == EndpointKind::call) {
    if (const json* canned = context.app.data->response_for(endpoint.path))
      return Outcome::value(endpoint, *canned);
  }
  return Outcome::error(tavix::ErrorCode::handler, endpoint.path + " is not served by the demo data set");
}

}  // namespace peer::service
