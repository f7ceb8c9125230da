#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "app/context.h"
#include "service/dispatch.h"
#include "tavix/frame.h"

// The server side of one Tavix connection after the text authentication: the handshake, requests,
// errors, streams under credits and cancellation. It knows no socket: frames come in through
// receive() and leave through the sink.
namespace peer::tavix {

struct Sink {
  std::function<void(std::vector<std::uint8_t>)> binary;
  std::function<void(std::string)> text;
  std::function<void(std::string reason)> close;  // a protocol failure ends the connection
  // A frame given as its header and its body, so that a large body is sent without being copied.
  std::function<void(HeaderBytes, std::vector<std::uint8_t>)> frame;
  // Whether the socket holds more unsent output than its bound: streams then wait for drained().
  std::function<bool()> congested;
};

class ServerSession : public std::enable_shared_from_this<ServerSession> {
 public:
  ServerSession(boost::asio::any_io_executor executor, app::Context& context,
                const service::Handlers& handlers, app::User user, std::string connection_name, Sink sink);
  ~ServerSession();
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  void receive(std::span<const std::uint8_t> bytes);
  // The socket is gone: stop timers and subscriptions; nothing is sent afterwards.
  void shutdown();
  // Fails every open stream with the reason; the session itself stays open.
  void end_streams(const std::string& reason);
  // Stalled streams (a test fault) send on.
  void release_streams();
  // The socket's output fell below its bound: streams with credit go on.
  void drained();

  bool open() const { return phase_ == Phase::open; }
  std::size_t open_streams() const { return streams_.size(); }

 private:
  enum class Phase { hello, open, closed };

  class FeedPort;

  struct Stream {
    std::uint64_t id = 0;
    const service::Endpoint* endpoint = nullptr;
    std::deque<std::vector<std::uint8_t>> queue;
    std::uint64_t credit = 0;
    std::uint64_t sent = 0;
    bool ended = false;
    app::StreamFault fault = app::StreamFault::none;
    std::optional<std::uint64_t> stall_after;  // items sent before the stream holds, until released
    std::function<void()> stop;
    std::function<std::optional<std::vector<std::uint8_t>>()> produce;  // later items, made on demand
    std::string failure;  // making an item failed: the stream fails once the queue is out
    ErrorCode failure_code = ErrorCode::internal;
  };

  void hello(const Frame& frame);
  void request(const Frame& frame);
  void run_call(std::uint64_t request_id, const service::Endpoint& endpoint,
                const std::vector<nlohmann::json>& arguments, const app::CallFault& fault);
  void answer(std::uint64_t request_id, const service::Endpoint& endpoint, service::Outcome outcome,
              const app::CallFault& fault);
  // Runs a long call's work on the worker pool and answers it on this session's thread.
  void run_background(std::uint64_t request_id, const service::Endpoint& endpoint, service::Background work,
                      const app::CallFault& fault);
  void credit(const Frame& frame);
  void cancel_stream(std::uint64_t id);
  // A stream by id, while the session is open.
  Stream* find_stream(std::uint64_t id);
  void pump(Stream& stream);
  [[nodiscard]] bool congested() const { return sink_.congested && sink_.congested(); }
  // Moves the next produced item into the queue; false when there is none (or making it failed).
  bool refill(Stream& stream);
  void fail_stream(Stream& stream, ErrorCode code, const std::string& message);
  void fail_request(std::uint64_t request_id, ErrorCode code, const std::string& message);
  void protocol_failure(ErrorCode code, const std::string& message);
  void send(FrameHeader header, std::span<const std::uint8_t> body);
  void send(FrameHeader header, std::vector<std::uint8_t>&& body);
  void log(const std::string& text) const;

  boost::asio::any_io_executor executor_;
  app::Context& context_;
  const service::Handlers& handlers_;
  app::User user_;
  std::string name_;
  Sink sink_;
  Phase phase_ = Phase::hello;
  std::uint64_t maximum_bytes_;
  std::map<std::uint64_t, std::unique_ptr<boost::asio::steady_timer>> delayed_;
  std::map<std::uint64_t, std::unique_ptr<Stream>> streams_;
  std::uint32_t next_stream_slot_ = 1;
  std::size_t background_calls_ = 0;  // this session's calls on the worker pool
};

}  // namespace peer::tavix
