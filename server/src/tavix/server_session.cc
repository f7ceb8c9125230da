/*
 * Drives one connection as a state machine: receive() takes a frame to the handshake, then sends
 * each later frame to a call, credit or cancel path by its kind. A request is checked, perhaps
 * delayed, run through the handlers and brought to answer(), which replies, opens a stream or
 * hands the work to run_background(), whose result comes back to answer(). Stream items leave
 * through pump(), which credit, feed pushes and a drained socket call again. The maps of timers
 * and streams have no lock, so work done elsewhere is posted back to the executor before it
 * touches the session. pump() and fail_stream() may erase the stream they are given, so callers
 * look it up again by id.
 */
#include "tavix/server_session.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <boost/asio/post.hpp>

#include "app/log.h"
#include "flatweave/message.h"
#include "tavix/arguments.h"

namespace peer::tavix {

using nlohmann::json;

namespace {

// The upper half of each stream id. With slots starting at 1, the first stream is 1 << 32 | 1,
// which is 4294967297.
constexpr std::uint64_t kStreamGeneration = 1;

// Keeps the slot and steps the generation back by one: generation 5, slot 3 becomes generation 4,
// slot 3. Generation 1 wraps to 0xFFFFFFFF because request() refuses generation 0.
std::uint64_t stale_id(std::uint64_t request_id) {
  const auto slot = static_cast<std::uint32_t>(request_id);
  const auto generation = static_cast<std::uint32_t>(request_id >> 32);
  const std::uint32_t earlier = generation == 1 ? 0xFFFFFFFFu : generation - 1;
  return (std::uint64_t{earlier} << 32) | slot;
}

// The work's finish, or one that fails the call with what the work threw.
service::Finish settle(const service::Background& work, const service::Endpoint& endpoint) {
  // An exception is turned into a Finish instead of leaving this function, because the work may
  // run on a worker thread, where the session could not answer the call.
  try {
    return work();
  } catch (const std::exception& e) {
    // The text is built now and captured by value: the exception is gone once the catch block
    // ends, while the Finish runs later.
    return [message = endpoint.path + " failed: " + e.what()] {
      return service::Outcome::error(ErrorCode::internal, message);
    };
  }
}

// A manifest is a few levels deep. Deeper JSON is refused before a document is built: a Hello of
// a few MiB of brackets would take the connection's thread for seconds and hundreds of MB.
constexpr std::size_t kMaximumHelloDepth = 64;

// Reads JSON without keeping it, stopping at the first value nested deeper than the bound.
class DepthGuard final : public json::json_sax_t {
 public:
  // Scalars and keys add no depth; returning true lets the parser go on.
  bool null() override { return true; }
  bool boolean(bool /*value*/) override { return true; }
  bool number_integer(json::number_integer_t /*value*/) override { return true; }
  bool number_unsigned(json::number_unsigned_t /*value*/) override { return true; }
  bool number_float(json::number_float_t /*value*/, const json::string_t& /*text*/) override { return true; }
  bool string(json::string_t& /*value*/) override { return true; }
  bool binary(json::binary_t& /*value*/) override { return true; }
  bool key(json::string_t& /*value*/) override { return true; }
  // Returning false stops the parser. The 64th open level is still accepted and the 65th is not;
  // objects and arrays share the count.
  bool start_object(std::size_t /*size*/) override { return ++depth_ <= kMaximumHelloDepth; }
  bool end_object() override {
    // Closing a level gives it back, so siblings do not add up: [[],[]] reaches depth 2, not 3.
    --depth_;
    return true;
  }
  bool start_array(std::size_t /*size*/) override { return ++depth_ <= kMaximumHelloDepth; }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    // Makes sax_parse() return false, so broken JSON and JSON nested too deep look the same to
    // hello().
    return false;
  }

 private:
  std::size_t depth_ = 0;
};

// The second half of a long call: settle() covers the work, this covers the Finish, which may
// throw as well. Either way the call gets an outcome to answer with.
service::Outcome finish_outcome(const service::Finish& finish, const service::Endpoint& endpoint) {
  try {
    return finish();
  } catch (const std::exception& e) {
    return service::Outcome::error(ErrorCode::internal, endpoint.path + " failed: " + e.what());
  }
}

}  // namespace

// The session's side of a feed: what its handler's calls do to the stream.
class ServerSession::FeedPort final : public service::FeedStream,
                                      public std::enable_shared_from_this<FeedPort> {
 public:
  // The session is held weakly because its stream owns this port through the stop callback; a
  // strong pointer would keep both alive in a circle. The endpoint is kept by reference and must
  // outlive the port.
  FeedPort(std::weak_ptr<ServerSession> session, std::uint64_t stream, const service::Endpoint& endpoint,
           app::Clock& clock, boost::asio::any_io_executor executor)
      : session_(std::move(session)),
        stream_(stream),
        endpoint_(endpoint),
        clock_(clock),
        executor_(std::move(executor)) {}
  FeedPort(const FeedPort&) = delete;
  FeedPort& operator=(const FeedPort&) = delete;
  ~FeedPort() override = default;

  void push(const json& item) override {
    // Pushing after the end, a failure or a cancel is harmless: the item is dropped.
    if (closed_) return;
    const auto session = session_.lock();
    Stream* stream = session ? session->find_stream(stream_) : nullptr;
    if (stream == nullptr) return;
    if (stream->queue.size() >= session->context_.limits.queued_events) {
      // A client that takes no items would make the peer hold every event for ever.
      close();
      // close() has already run, so a push made by a release callback is ignored and the stop call
      // inside fail_stream() does nothing.
      stream->queue.clear();
      stream->produce = nullptr;
      // Sends the error at once. Going through fail() would wait for the queue to empty, which
      // needs the very credit the client is not giving.
      return session->fail_stream(*stream, ErrorCode::backpressure,
                                  endpoint_.path + " stream holds too many items the client has not taken");
    }
    // The item is encoded before it is queued, so one that does not fit its record never reaches
    // the client. Items queued earlier still go out before the failure.
    try {
      stream->queue.push_back(flatweave::write_message(endpoint_.item, item));
    } catch (const flatweave::WriteError& e) {
      return fail(ErrorCode::internal,
                  endpoint_.path + " pushed an item that does not fit its record: " + e.message);
    }
    // Sends the item now if there is credit. This may erase the stream, so it comes last.
    session->pump(*stream);
  }

  void end() override {
    // Only marks the end; pump() sends the end frame once the queued items are out.
    finish([](Stream& stream) { stream.ended = true; });
  }

  // The message must not be empty, since pump() recognises a failure by its text.
  void fail(ErrorCode code, std::string message) override {
    finish([&](Stream& stream) {
      stream.failure = std::move(message);
      stream.failure_code = code;
    });
  }

  void after(std::uint64_t delay_ms, std::function<void()> fire) override {
    if (closed_) return;
    const std::int64_t deadline = clock_.now_ms() + static_cast<std::int64_t>(delay_ms);
    // The callback needs its own timer id, which at() returns only after the callback has been
    // built, so both share this cell.
    auto id = std::make_shared<app::Clock::TimerId>(0);
    *id = clock_.at(executor_, deadline, [weak = weak_from_this(), id, fire = std::move(fire)] {
      // A weak pointer, so a pending timer does not keep the port alive. Erasing the id before
      // firing leaves just pending timers in the set, and an id already gone means the timer was
      // cancelled.
      const auto self = weak.lock();
      if (!self || self->timers_.erase(*id) == 0 || self->closed_) return;
      fire();
    });
    timers_.insert(*id);
  }

  void on_close(std::function<void()> release) override {
    // A release registered too late runs at once, so a handler that subscribes after the stream
    // has closed still lets go of what it holds.
    if (closed_) return release();
    releases_.push_back(std::move(release));
  }

  bool closed() const override { return closed_; }

  // The handler is done with the stream: its timers stop and what it holds is released.
  void close() {
    // Reached from push(), finish() and the stream's stop callback, often more than once for the
    // same stream; the releases run on the first call only.
    if (closed_) return;
    // Set before the releases run, so that one calling back into the port finds it closed.
    closed_ = true;
    for (const app::Clock::TimerId id : timers_) clock_.cancel(id);
    timers_.clear();
    // The list is moved out first, so the loop walks a vector that no callback can change.
    const std::vector<std::function<void()>> releases = std::move(releases_);
    releases_.clear();
    for (const auto& release : releases) release();
  }

 private:
  // Ends the handler's part, then lets the stream send what is queued and its last frame.
  void finish(const std::function<void(Stream&)>& last) {
    // The first of end() and fail() wins; a later one changes nothing.
    if (closed_) return;
    const auto session = session_.lock();
    Stream* stream = session ? session->find_stream(stream_) : nullptr;
    close();
    // With the session or stream gone there is nobody to tell, but the releases have run already.
    if (stream == nullptr) return;
    last(*stream);
    session->pump(*stream);
  }

  std::weak_ptr<ServerSession> session_;
  std::uint64_t stream_;
  const service::Endpoint& endpoint_;
  app::Clock& clock_;
  boost::asio::any_io_executor executor_;
  bool closed_ = false;
  std::set<app::Clock::TimerId> timers_;
  std::vector<std::function<void()>> releases_;
};

// The message limit is copied here, so the one announced in the HelloAck stays the one enforced
// for the life of the session.
ServerSession::ServerSession(boost::asio::any_io_executor executor, app::Context& context,
                             const service::Handlers& handlers, app::User user, std::string connection_name,
                             Sink sink)
    : executor_(std::move(executor)),
      context_(context),
      handlers_(handlers),
      user_(std::move(user)),
      name_(std::move(connection_name)),
      sink_(std::move(sink)),
      maximum_bytes_(context.maximum_message_bytes) {}

ServerSession::~ServerSession() {
  // Stop callbacks run handler code that may throw, and an exception must not leave a destructor.
  try {
    shutdown();
  } catch (...) {  // NOLINT(bugprone-empty-catch): nothing is left to tell once the connection is gone
  }
}

void ServerSession::shutdown() {
  // Comes first: from here find_stream() returns null and send() drops frames, so stop callbacks
  // can neither send nor change the map being walked below. A second call finds both maps empty.
  phase_ = Phase::closed;
  for (auto& [id, timer] : delayed_) timer->cancel();
  delayed_.clear();
  for (auto& [id, stream] : streams_) {
    if (stream->stop) stream->stop();
  }
  streams_.clear();
}

void ServerSession::end_streams(const std::string& reason) {
  if (phase_ == Phase::closed) return;
  // The ids are copied because fail_stream() erases from the map. Each is looked up again, since
  // stopping one stream may have ended another.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, stream] : streams_) ids.push_back(id);
  for (const std::uint64_t id : ids) {
    if (Stream* stream = find_stream(id)) fail_stream(*stream, ErrorCode::stream_closed, reason);
  }
}

void ServerSession::release_streams() {
  if (phase_ != Phase::open) return;
  std::vector<std::uint64_t> stalled;
  for (const auto& [id, stream] : streams_) {
    if (stream->stall_after) stalled.push_back(id);
  }
  for (const std::uint64_t id : stalled) {
    if (Stream* stream = find_stream(id)) {
      // Without the bound, pump() no longer counts the stream as stalled.
      stream->stall_after.reset();
      log(stream->endpoint->path + " stream " + std::to_string(id) + " released");
      pump(*stream);
    }
  }
}

void ServerSession::drained() {
  if (phase_ != Phase::open) return;
  // Streams without credit are left out, as they could send no item anyway. The ids are copied
  // because pump() may erase a stream that ends.
  std::vector<std::uint64_t> waiting;
  for (const auto& [id, stream] : streams_) {
    if (stream->credit > 0) waiting.push_back(id);
  }
  for (const std::uint64_t id : waiting) {
    // The output may fill up again on the way; the streams left over wait for the next call.
    if (congested()) return;
    if (Stream* stream = find_stream(id)) pump(*stream);
  }
}

void ServerSession::log(const std::string& text) const {
  app::log_line(name_ + " user=" + user_.username + " " + text);
}

void ServerSession::send(FrameHeader header, std::span<const std::uint8_t> body) {
  if (phase_ == Phase::closed) return;
  sink_.binary(encode_frame(header, body));
}

// Takes the body over, so it can reach the sink without a copy. A sink without a frame callback
// gets one joined buffer instead.
void ServerSession::send(FrameHeader header, std::vector<std::uint8_t>&& body) {
  if (phase_ == Phase::closed) return;
  if (!sink_.frame) return sink_.binary(encode_frame(header, body));
  // The header is built first because it needs the body's size, which is lost once the body is
  // moved.
  const HeaderBytes head = encode_header(header, body.size());
  sink_.frame(head, std::move(body));
}

// Request id 0 in the error frame means that no single call is at fault. The order matters: the
// error goes out before shutdown() closes the phase, and the sink is closed last.
void ServerSession::protocol_failure(ErrorCode code, const std::string& message) {
  if (phase_ == Phase::closed) return;
  log("protocol failure: " + message);
  sink_.binary(encode_error(FrameKind::error, 0, 0, code, message));
  shutdown();
  sink_.close(message);
}

void ServerSession::fail_request(std::uint64_t request_id, ErrorCode code, const std::string& message) {
  // Leaves the session and its other calls untouched. Unlike send() it does not test the phase, so
  // callers must be in the open phase.
  sink_.binary(encode_error(FrameKind::error, request_id, 0, code, message));
}

void ServerSession::receive(std::span<const std::uint8_t> bytes) {
  if (phase_ == Phase::closed) return;
  Frame frame;
  FrameError error;
  // The limit is announced in the HelloAck, so the Hello itself is held only to the protocol's ceiling.
  const std::uint64_t limit =
      phase_ == Phase::hello ? flatweave::kDefaultMaximumMessageBytes : maximum_bytes_;
  if (!parse_frame(bytes, limit, frame, error)) {
    // An oversized request is refused on its own; any other header fault ends the connection.
    if (error.code == ErrorCode::message_too_large && phase_ == Phase::open && bytes.size() >= kHeaderSize &&
        bytes[6] == static_cast<std::uint8_t>(FrameKind::request)) {
      std::uint64_t id = 0;
      // The frame was not parsed, so the id is read straight from its place at byte 16 of the
      // header, in host byte order. memcpy avoids an unaligned read.
      std::memcpy(&id, bytes.data() + 16, sizeof id);
      // An id of 0 names no call to refuse, so it falls through and ends the connection.
      if (id != 0) return fail_request(id, error.code, error.message);
    }
    return protocol_failure(error.code, error.message);
  }
  if (phase_ == Phase::hello) return hello(frame);
  switch (frame.header.kind) {
    case FrameKind::request:
      return request(frame);
    case FrameKind::cancel:
      // Only a call still waiting on its delay can be cancelled, and it gets no reply. For a call
      // already running or answered the frame is ignored, and a background call still sends its
      // answer.
      if (const auto it = delayed_.find(frame.header.request); it != delayed_.end()) {
        it->second->cancel();
        delayed_.erase(it);
        log("cancelled request " + std::to_string(frame.header.request));
      }
      return;
    case FrameKind::stream_credit:
      return credit(frame);
    case FrameKind::stream_cancel:
      return cancel_stream(frame.header.resource);
    case FrameKind::release_object:
      return;  // the peer hands out no remote objects; releasing one changes nothing
    case FrameKind::client_stream_data:
    case FrameKind::client_stream_end:
    case FrameKind::client_stream_cancel:
      // With an id only that call fails; without one there is no call to blame and the connection
      // ends.
      if (frame.header.request != 0) {
        return fail_request(frame.header.request, ErrorCode::invalid_resource,
                            "Tavix peer accepts no upload streams");
      }
      return protocol_failure(ErrorCode::malformed_frame, "Tavix upload frame without a request id");
    default:
      // A second Hello lands here too, as do the kinds that the server itself sends.
      return protocol_failure(
          ErrorCode::malformed_frame,
          "Tavix peer received unexpected frame kind " + std::to_string(static_cast<int>(frame.header.kind)));
  }
}

void ServerSession::hello(const Frame& frame) {
  const FrameHeader& h = frame.header;
  if (h.kind != FrameKind::hello || h.route != 0 || h.request != 0 || h.resource != 0 || h.flags != 0) {
    return protocol_failure(ErrorCode::malformed_frame, "Tavix connection expected a Hello frame");
  }
  const auto* first = reinterpret_cast<const char*>(frame.body.data());
  const auto* last = first + frame.body.size();
  DepthGuard guard;
  // Two passes: the guard walks the text without building anything, and the document is built only
  // if it passes. The false argument makes a parse error a discarded value instead of an
  // exception.
  const json manifest = json::sax_parse(first, last, &guard) ? json::parse(first, last, nullptr, false)
                                                             : json(json::value_t::discarded);
  if (manifest.is_discarded() || !manifest.is_object()) {
    return protocol_failure(ErrorCode::malformed_frame, "Tavix client hello is not a JSON object");
  }
  const service::Catalog& catalog = *context_.catalog;
  // A field that is missing or not a string reads as empty instead of throwing.
  auto text = [&](const char* key) {
    const auto it = manifest.find(key);
    return it != manifest.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto major = manifest.find("protocolMajor");
  // The type is tested before get(), so "2" or 2.0 is refused like a wrong version.
  if (major == manifest.end() || !major->is_number_integer() ||
      major->get<std::int64_t>() != catalog.protocol_major) {
    return protocol_failure(ErrorCode::unsupported_protocol,
                            "Tavix client hello uses another protocol version");
  }
  if (text("serializationRevision") != catalog.serialization_revision ||
      text("serviceName") != catalog.service_name) {
    return protocol_failure(ErrorCode::incompatible_schema,
                            "Tavix client hello names another service or revision");
  }
  json routes = json::object();
  for (const service::Endpoint& e : catalog.endpoints) {
    // Route numbers start at 1 because 0 means no route: index 0 is announced as route 1, and
    // request() takes the 1 off again. The index must therefore match the endpoint's position in
    // the catalog.
    routes[e.signature_hash] = {{"route", e.index + 1}};
  }
  // A different fingerprint does not refuse the client; it only makes "exact" false.
  json ack = {{"protocolMajor", catalog.protocol_major},
              {"protocolMinor", catalog.protocol_minor},
              {"serializationRevision", catalog.serialization_revision},
              {"serviceName", catalog.service_name},
              {"fingerprint", catalog.fingerprint},
              {"exact", text("fingerprint") == catalog.fingerprint},
              {"maximumMessageBytes", maximum_bytes_},
              {"routes", std::move(routes)}};
  // The patch serves one handshake and is then cleared. In a merge patch, a null removes a key.
  if (context_.faults.hello_ack_patch) {
    ack.merge_patch(*context_.faults.hello_ack_patch);
    context_.faults.hello_ack_patch.reset();
  }
  const std::string body = ack.dump();
  FrameHeader header;
  header.kind = FrameKind::hello_ack;
  send(header, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  phase_ = Phase::open;
  log("handshake complete, exact=" + std::string(ack.value("exact", false) ? "true" : "false"));
  if (context_.faults.text_after_handshake) {
    context_.faults.text_after_handshake = false;
    sink_.text("unexpected text after the handshake");
  }
}

void ServerSession::request(const Frame& frame) {
  const FrameHeader& h = frame.header;
  // The id is checked before the rest because later refusals are addressed by it.
  if (h.request == 0) {
    return protocol_failure(ErrorCode::malformed_frame, "Tavix request id must not be zero");
  }
  // The id is not zero here, so the error can still name the call: id 7 is generation 0, slot 7.
  if (static_cast<std::uint32_t>(h.request >> 32) == 0) {
    return fail_request(h.request, ErrorCode::malformed_frame, "Tavix request generation must not be zero");
  }
  const service::Catalog& catalog = *context_.catalog;
  if (h.route == 0 || h.route > catalog.endpoints.size()) {
    return fail_request(h.request, ErrorCode::unknown_route,
                        "Tavix route " + std::to_string(h.route) + " is not granted");
  }
  const service::Endpoint& endpoint = catalog.endpoints[h.route - 1];
  if (h.resource != 0) {
    return fail_request(h.request, ErrorCode::invalid_resource, "Tavix peer has no remote objects");
  }
  std::vector<json> arguments;
  std::string error;
  if (!read_arguments(frame.body, endpoint.arguments, arguments, error)) {
    log(endpoint.path + " refused arguments: " + error);
    return fail_request(h.request, ErrorCode::serialization,
                        endpoint.path + " arguments are invalid: " + error);
  }
  // Recorded before the permission check, so refused calls show up as well; refuse_last() then
  // marks the entry just added.
  if (context_.control_enabled) {
    context_.calls.record(endpoint.path, endpoint.argument_names, arguments, user_.username,
                          context_.now_ms());
  }
  if (const auto refused = handlers_.refusal(endpoint.path, user_, context_.db.get())) {
    log(endpoint.path + " refused: the user lacks its permission");
    if (context_.control_enabled) context_.calls.refuse_last(*refused);
    return fail_request(h.request, ErrorCode::handler, *refused);
  }
  // Taken after the checks above, so a refused call does not use up an injected fault.
  const app::CallFault fault = context_.faults.take_call(endpoint.path).value_or(app::CallFault{});
  if (fault.delay_ms == 0) return run_call(h.request, endpoint, arguments, fault);
  auto timer =
      std::make_unique<boost::asio::steady_timer>(executor_, std::chrono::milliseconds(fault.delay_ms));
  // Holds the session weakly, so a delayed call does not keep a closed connection alive. The
  // arguments are moved in because the local vector ends with this function.
  timer->async_wait([weak = weak_from_this(), id = h.request, &endpoint, arguments = std::move(arguments),
                     fault](const boost::system::error_code& ec) mutable {
    const auto self = weak.lock();
    if (ec || !self || self->phase_ != Phase::open) return;
    // Cancelling cannot recall a timer that has expired but whose handler is still queued. The
    // error code is then clear, and only the missing entry tells.
    if (self->delayed_.erase(id) == 0) return;  // cancelled meanwhile
    self->run_call(id, endpoint, arguments, fault);
  });
  // Storing it after async_wait() is in time, because the handler never runs inside that call.
  delayed_[h.request] = std::move(timer);
}

void ServerSession::run_call(std::uint64_t request_id, const service::Endpoint& endpoint,
                             const std::vector<json>& arguments, const app::CallFault& fault) {
  // An injected failure answers before the dispatch, so the handler does not run.
  if (fault.fail_code) {
    log(endpoint.path + " failed by request of the control surface");
    return fail_request(request_id, static_cast<ErrorCode>(*fault.fail_code), fault.fail_message);
  }
  service::CallContext call{endpoint, arguments, user_, context_, maximum_bytes_};
  service::Outcome outcome;
  try {
    outcome = handlers_.dispatch(call);
  } catch (const std::exception& e) {
    // A handler meeting data it cannot use fails this call only.
    outcome = service::Outcome::error(ErrorCode::internal, endpoint.path + " failed: " + e.what());
  }
  answer(request_id, endpoint, std::move(outcome), fault);
}

void ServerSession::answer(std::uint64_t request_id, const service::Endpoint& endpoint,
                           service::Outcome outcome, const app::CallFault& fault) {
  // The session may have closed while the handler ran.
  if (phase_ != Phase::open) return;
  if (outcome.type == service::Outcome::Type::background)
    return run_background(request_id, endpoint, std::move(outcome.work), fault);
  if (outcome.type == service::Outcome::Type::error) {
    log(endpoint.path + " error " + std::to_string(static_cast<int>(outcome.code)) + ": " + outcome.message);
    return fail_request(request_id, outcome.code, outcome.message);
  }
  // A body of exactly the limit still passes. The check also covers the first body of a stream.
  if (outcome.body.size() > maximum_bytes_) {
    return fail_request(request_id, ErrorCode::message_too_large,
                        endpoint.path + " response exceeds maximumMessageBytes");
  }
  FrameHeader header;
  header.kind = FrameKind::response;
  // Test fault: the same body goes out first under an older id, then under the right one. It is
  // copied here because the real reply still needs it.
  if (fault.stale_reply) {
    header.request = stale_id(request_id);
    send(header, outcome.body);
  }
  header.request = request_id;
  if (outcome.type == service::Outcome::Type::value) {
    log(endpoint.path + " answered");
    // The body goes out as it is, behind its header: a long lookup is not copied into a frame again.
    return send(header, std::move(outcome.body));
  }
  // Checked before anything is registered: at the limit, the call fails and the open streams go
  // on.
  if (streams_.size() >= context_.limits.open_streams) {
    log(endpoint.path + " refused: too many open streams");
    return fail_request(request_id, ErrorCode::resource_limit,
                        "Tavix peer allows at most " + std::to_string(context_.limits.open_streams) +
                            " open streams per connection");
  }
  auto stream = std::make_unique<Stream>();
  stream->id = (kStreamGeneration << 32) | next_stream_slot_++;
  // After slot 0xFFFFFFFF the counter wraps to 0, which is skipped.
  if (next_stream_slot_ == 0) next_stream_slot_ = 1;
  stream->endpoint = &endpoint;
  stream->fault = fault.stream;
  if (fault.stream == app::StreamFault::stall) stream->stall_after = fault.stall_after;
  for (auto& item : outcome.items) stream->queue.push_back(std::move(item));
  stream->produce = std::move(outcome.produce);
  // A stream without a feed has its whole source from the start and ends when that runs dry. A
  // feed stays open until its handler ends or fails it.
  stream->ended = !outcome.feed;
  header.flags = kReturnedStream;
  header.resource = stream->id;
  const std::uint64_t id = stream->id;
  Stream& ref = *stream;
  // Registered before the feed starts, because the port finds its stream by id. The map holds
  // pointers, so the reference stays good when other streams are added.
  streams_[id] = std::move(stream);
  log(endpoint.path + " opened stream " + std::to_string(id) + " with " + std::to_string(ref.queue.size()) +
      " items");
  // The response carries the stream id, so it must go out before the first item.
  send(header, outcome.body);
  if (outcome.feed) {
    auto port = std::make_shared<FeedPort>(weak_from_this(), id, endpoint, context_.clock, executor_);
    // Set before the feed runs, so that a stream ending inside the feed call is already able to
    // close its port.
    ref.stop = [port] { port->close(); };
    try {
      outcome.feed(port);
    } catch (const std::exception& e) {
      port->fail(ErrorCode::internal, endpoint.path + " failed: " + e.what());
    }
  }
  // A stream without items ends at once; items wait for credit.
  if (Stream* opened = find_stream(id)) pump(*opened);
}

void ServerSession::run_background(std::uint64_t request_id, const service::Endpoint& endpoint,
                                   service::Background work, const app::CallFault& fault) {
  // Without a worker pool the work runs right here and holds up the session until it is done.
  if (!context_.run_background) {
    return answer(request_id, endpoint, finish_outcome(settle(work, endpoint), endpoint), fault);
  }
  if (background_calls_ >= context_.limits.background_calls) {
    log(endpoint.path + " refused: too many long calls running");
    return fail_request(request_id, ErrorCode::resource_limit,
                        "Tavix peer runs at most " + std::to_string(context_.limits.background_calls) +
                            " long calls per connection at once");
  }
  // Counted here and taken off in the posted callback, both on the session's side, so the counter
  // needs no lock.
  ++background_calls_;
  context_.run_background(
      [weak = weak_from_this(), executor = executor_, work = std::move(work), request_id, &endpoint, fault] {
        // Runs on the worker: it uses only what was captured and leaves the session alone. The
        // Finish is run later, back on the executor.
        service::Finish finish = settle(work, endpoint);
        boost::asio::post(executor, [weak, finish = std::move(finish), request_id, &endpoint, fault] {
          const auto self = weak.lock();
          if (!self) return;  // the connection is gone: nobody waits for the answer
          // Taken off before the answer, so an outcome that is itself background work finds the
          // slot free.
          self->background_calls_ -= 1;
          if (self->phase_ != Phase::open) return;
          self->answer(request_id, endpoint, finish_outcome(finish, endpoint), fault);
        });
      });
}

ServerSession::Stream* ServerSession::find_stream(std::uint64_t id) {
  // The pointer is good until the stream is erased, which pump() and fail_stream() can do.
  if (phase_ != Phase::open) return nullptr;
  const auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : it->second.get();
}

void ServerSession::credit(const Frame& frame) {
  const auto it = streams_.find(frame.header.resource);
  if (it == streams_.end()) return;  // ended or cancelled: credit no longer matters
  // The route field of a credit frame carries the number of items granted.
  if (frame.header.route == 0) {
    return protocol_failure(ErrorCode::malformed_frame, "Tavix stream credit must be positive");
  }
  Stream& stream = *it->second;
  // Credit adds up but is capped: with a cap of 100, 90 left and 20 granted give 100. The sum is
  // 64 bits wide and the grant 32, so it does not overflow.
  stream.credit = std::min(stream.credit + frame.header.route, context_.limits.stream_credit);
  pump(stream);
}

void ServerSession::cancel_stream(std::uint64_t id) {
  const auto it = streams_.find(id);
  if (it == streams_.end()) return;
  // Stops the handler's side before the stream goes. The client gets no frame in reply.
  if (it->second->stop) it->second->stop();
  log(it->second->endpoint->path + " stream " + std::to_string(id) + " cancelled after " +
      std::to_string(it->second->sent) + " items");
  streams_.erase(it);
}

bool ServerSession::refill(Stream& stream) {
  if (!stream.produce) return false;
  try {
    if (auto item = stream.produce()) {
      stream.queue.push_back(std::move(*item));
      return true;
    }
    // An empty result means the source has run dry. Dropping the function keeps it from being
    // called again and lets pump() see the end.
    stream.produce = nullptr;
  } catch (const std::exception& e) {
    stream.produce = nullptr;
    // Only noted here, so that items already queued go out before the error does.
    stream.failure = e.what();
  }
  return false;
}

void ServerSession::fail_stream(Stream& stream, ErrorCode code, const std::string& message) {
  FrameHeader header;
  header.kind = FrameKind::stream_error;
  header.resource = stream.id;
  // The error frame carries the number of items sent, so the client can tell how far the stream
  // got.
  header.request = stream.sent;
  send(header, encode_error_body(code, message));
  log(stream.endpoint->path + " stream " + std::to_string(stream.id) + " failed after " +
      std::to_string(stream.sent) + " items: " + message);
  if (stream.stop) stream.stop();
  // Last, because the stream is destroyed here, and the message may be its own failure text.
  streams_.erase(stream.id);
}

void ServerSession::pump(Stream& stream) {
  if (stream.fault == app::StreamFault::beyond_credit && stream.credit > 0) {
    // Queues up to one item more than the credit: with credit 2 it tries for 3 items, and having
    // them raises the credit to 3. If there are fewer, the fault waits for another pump.
    while (stream.queue.size() <= stream.credit && refill(stream)) {
    }
    if (stream.queue.size() > stream.credit) {
      // Test fault: one item more than the client granted.
      stream.credit += 1;
      stream.fault = app::StreamFault::none;
    }
  }
  // Test fault: a stalled stream sends nothing more, not even its end, until released.
  const auto stalled = [&stream] { return stream.stall_after && stream.sent >= *stream.stall_after; };
  // Test fault: a failing stream sends what it had queued when it opened, and produces nothing more.
  const auto produce = [this, &stream] { return stream.fault != app::StreamFault::error && refill(stream); };
  // Items wait while the socket is congested: drained() pumps again.
  while (stream.credit > 0 && !congested() && !stalled() && (!stream.queue.empty() || produce())) {
    FrameHeader header;
    header.kind = FrameKind::stream_item;
    header.resource = stream.id;
    // Items are numbered from 0, so the count sent so far is the number of the next one.
    header.request = stream.sent;
    // Test fault: skips one number, once. After one item the next is numbered 2 instead of 1, and
    // later ones count normally again.
    if (stream.fault == app::StreamFault::bad_sequence && stream.sent > 0) {
      header.request = stream.sent + 1;
      stream.fault = app::StreamFault::none;
    }
    std::vector<std::uint8_t> item = std::move(stream.queue.front());
    stream.queue.pop_front();
    send(header, std::move(item));
    stream.sent += 1;
    stream.credit -= 1;
  }
  // Returns before the failure and end checks, so a stalled stream keeps those back too.
  if (stalled()) return;
  // One item ahead, so that the end is known as soon as the last item is out.
  if (stream.queue.empty()) produce();
  if (!stream.failure.empty()) {
    // The failure waits until the queued items are out, which may take more credit.
    if (stream.queue.empty()) fail_stream(stream, stream.failure_code, stream.failure);
    return;
  }
  if (stream.fault == app::StreamFault::error && stream.queue.empty() && stream.credit > 0) {
    // Test fault: the stream fails once the items it had queued when it opened are out.
    return fail_stream(stream, ErrorCode::handler, "Injected stream failure");
  }
  // The end needs no credit, so an empty stream can end at once. A producer still set may have
  // more items, so it holds the end back.
  if (stream.ended && stream.queue.empty() && !stream.produce) {
    FrameHeader header;
    header.kind = FrameKind::stream_end;
    header.resource = stream.id;
    // Carries the total: after items 0, 1 and 2 the end frame says 3.
    header.request = stream.sent;
    send(header, std::span<const std::uint8_t>{});
    log(stream.endpoint->path + " stream " + std::to_string(stream.id) + " ended after " +
        std::to_string(stream.sent) + " items");
    if (stream.stop) stream.stop();
    streams_.erase(stream.id);
  }
}

}  // namespace peer::tavix
