#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/context.h"
#include "service/catalog.h"
#include "service/feed.h"
#include "service/table_view.h"
#include "tavix/frame.h"

// Endpoint behaviours. Dispatch is a table from endpoint path to handler; an endpoint without a
// handler answers the data set's canned response, if it has one.
namespace peer::service {

using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

struct CallContext {
  const Endpoint& endpoint;
  const std::vector<json>& arguments;
  const app::User& user;
  app::Context& app;
  std::uint64_t maximum_message_bytes;
};

// Bytes [offset, offset + length) of a file that an export stream sends.
using FileRead = std::function<Bytes(std::uint64_t offset, std::size_t length)>;

class RowCursor;

struct Outcome;
// Long work (an export, a sort of many rows) run on the worker pool; what it gives is run back on the
// connection's thread to make the call's outcome. The work may touch only what it captured, never the
// peer's shared state, since the other calls go on meanwhile; the finish may.
using Finish = std::function<Outcome()>;
using Background = std::function<Finish()>;

struct Outcome {
  enum class Type { value, error, stream, background };
  Type type = Type::value;
  Bytes body;  // the response body, or the stream's initial message
  tavix::ErrorCode code = tavix::ErrorCode::internal;
  std::string message;
  std::vector<Bytes> items;  // stream items known at opening
  Feed feed;                 // open-ended streams: started once the initial message is out
  // Items made on demand after `items`, only as credit allows; nullopt once there are no more. A throw
  // fails the stream with the exception's text.
  std::function<std::optional<Bytes>()> produce;
  Background work;  // Type::background

  static Outcome background(Background work);

  static Outcome error(tavix::ErrorCode code, std::string message);
  // Encodes a call's result with the endpoint's result layout.
  static Outcome value(const Endpoint& endpoint, const json& result);
  // A call's result encoded by `write` (a direct writer); a flatweave::WriteError it throws answers as
  // value() answers a result that does not fit.
  static Outcome written(const Endpoint& endpoint, const std::function<Bytes()>& write);
  // A table stream of handler-made rows (a JSON list), its items all made at opening.
  static Outcome table(const Endpoint& endpoint, const json& rows, std::uint64_t maximum_message_bytes);
  // A table stream: the first page, then batches of the rest of the view, each fitting the limit and
  // encoded only when the client's credit reaches it.
  static Outcome table(const Endpoint& endpoint, std::shared_ptr<const TableView> view,
                       std::uint64_t maximum_message_bytes);
  // The same over rows read once from a cursor (a database query): the first page is read at
  // opening, each later batch only when credit reaches it.
  static Outcome table(const Endpoint& endpoint, std::unique_ptr<RowCursor> cursor,
                       std::uint64_t maximum_message_bytes);
  // An export stream: unit initial message, then the file in byte-sequence chunks (at least three
  // for a file of three bytes or more, so that every client meets a multi-chunk transfer).
  static Outcome file(const Endpoint& endpoint, const Bytes& file, std::uint64_t maximum_message_bytes);
  // The same for a file of `size` bytes read chunk by chunk as credit reaches them.
  static Outcome file_reader(const Endpoint& endpoint, std::uint64_t size, FileRead read,
                             std::uint64_t maximum_message_bytes);
  // An open-ended stream: its initial message (in the endpoint's result record), then what the feed
  // pushes until it ends, fails or the client cancels.
  static Outcome stream(const Endpoint& endpoint, const json& initial, Feed feed);
};

using Handler = std::function<Outcome(CallContext&)>;

// The flags a call needs, any one of them enough (a user's "*" grants every flag); no flag: every
// logged-in user. Each handler is registered with its endpoint's permission, next to the handler. A
// call without it is refused with the handler error and `refusal` (kNotAllowed when empty).
struct Permission {
  std::vector<std::string> any_of;
  std::string refusal{};  // a default, so that Permission{{...}} stays complete
};
inline const Permission kEveryUser{};
[[nodiscard]] inline Permission flag(std::string name) { return Permission{{std::move(name)}}; }
[[nodiscard]] bool allowed(const app::User& user, const Permission& permission);
// The call's user with the flags the store holds for them now, for the checks a handler makes itself
// (the session keeps the flags of its login), so that a right taken away counts at once; a user the
// store no longer knows holds none.
[[nodiscard]] app::User current_user(const CallContext& context);
// The same for a user outside a call (a form that completes later).
[[nodiscard]] app::User current_user(const app::User& user, store::Database* db);
// What a call without its permission is answered (a handler error).
inline constexpr const char* kNotAllowed = "Operazione non consentita.";

class Handlers {
 public:
  void add(std::string path, Handler handler, Permission permission) {
    permissions_[path] = std::move(permission);
    handlers_[std::move(path)] = std::move(handler);
  }
  // The permission of an endpoint answered without a handler of its own (tables and canned answers
  // of the data set).
  void require(std::string path, Permission permission) {
    permissions_[std::move(path)] = std::move(permission);
  }
  // Whether the user may call the endpoint; an endpoint nobody declared is open to every user.
  [[nodiscard]] bool allows(const std::string& path, const app::User& user) const;
  // What a call of the user is refused with, or nullopt when it may go on. The flags are the user's as
  // the store holds them now (when the store knows the user), so that a right taken away counts at once.
  [[nodiscard]] std::optional<std::string> refusal(const std::string& path, const app::User& user,
                                                   store::Database* db) const;
  // Whether a permission was given for the path (kEveryUser counts).
  [[nodiscard]] bool declares(const std::string& path) const { return permissions_.count(path) != 0; }
  [[nodiscard]] Outcome dispatch(CallContext& context) const;
  bool has(const std::string& path) const { return handlers_.count(path) != 0; }

 private:
  std::map<std::string, Handler> handlers_;
  std::map<std::string, Permission> permissions_;
};

// Rows of the first page of a table stream and of each later batch, before size splitting.
inline constexpr std::size_t kFirstPageRows = 100;
inline constexpr std::size_t kBatchRows = 500;
// Export chunks stay well below any message limit a test sets.
inline constexpr std::size_t kExportChunkBytes = 65536;
inline constexpr std::size_t kMinimumExportChunks = 3;
// The bytes of each chunk of an export file of `file_size` bytes under a message limit (0: no room).
[[nodiscard]] std::size_t export_chunk_bytes(std::uint64_t file_size, std::uint64_t maximum_message_bytes);

}  // namespace peer::service
