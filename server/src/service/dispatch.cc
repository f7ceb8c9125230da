#include "service/dispatch.h"

#include <algorithm>

#include "flatweave/message.h"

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

// Encodes rows [from, to) as one item, halving the batch until it fits the limit.
bool encode_batches(const flatweave::Layout* layout, const json& rows, std::size_t from, std::size_t to,
                    std::uint64_t limit, std::vector<Bytes>& out) {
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

}  // namespace

Outcome Outcome::table(const Endpoint& endpoint, const json& rows, std::uint64_t limit) {
  if (!rows.is_array()) return error(tavix::ErrorCode::internal, endpoint.path + " rows are not a list");
  try {
    Outcome o;
    o.type = Type::stream;
    std::size_t first = std::min(rows.size(), kFirstPageRows);
    // The first page shrinks until it fits; the rest follow as items.
    while (true) {
      json page = {{"rows", json::array()}, {"total", rows.size()}};
      for (std::size_t i = 0; i < first; ++i) page["rows"].push_back(rows[i]);
      o.body = flatweave::write_message(endpoint.result, page);
      if (o.body.size() <= limit) break;
      if (first == 0)
        return error(tavix::ErrorCode::message_too_large, endpoint.path + " page exceeds the message limit");
      first /= 2;
    }
    for (std::size_t at = first; at < rows.size(); at += kBatchRows) {
      const std::size_t to = std::min(rows.size(), at + kBatchRows);
      if (!encode_batches(endpoint.item, rows, at, to, limit, o.items)) {
        return error(tavix::ErrorCode::message_too_large, endpoint.path + " row exceeds the message limit");
      }
    }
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
  const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kExportChunkBytes, room));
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

Outcome Handlers::dispatch(CallContext& context) const {
  const Endpoint& endpoint = context.endpoint;
  if (const auto it = handlers_.find(endpoint.path); it != handlers_.end()) return it->second(context);
  if (const json* canned = context.app.data->response_for(endpoint.path)) {
    switch (endpoint.kind) {
      case EndpointKind::call:
        return Outcome::value(endpoint, *canned);
      case EndpointKind::table:
        return Outcome::table(endpoint, *canned, context.maximum_message_bytes);
      default:
        break;
    }
  }
  return Outcome::error(tavix::ErrorCode::handler, endpoint.path + " is not served by the demo data set");
}

}  // namespace peer::service
