#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tavix/frame.h"

// An open-ended stream as its handler drives it: items pushed at any time, an end, a failure, and
// timers on the peer's clock (which tests move through the control surface). The stream closes when
// the client cancels it, the session ends, or once an end or failure has gone out; every call after
// that does nothing, so a handler needs no bookkeeping of its own.
namespace peer::service {

class FeedStream {
 public:
  FeedStream() = default;
  FeedStream(const FeedStream&) = delete;
  FeedStream& operator=(const FeedStream&) = delete;
  virtual ~FeedStream() = default;

  // Queues an item (in the endpoint's item record) for the client's credit; a value that does not
  // fit the record fails the stream.
  virtual void push(const nlohmann::json& item) = 0;
  // Ends the stream once the items pushed so far are out; pending timers are cancelled.
  virtual void end() = 0;
  // Fails the stream with a StreamError once the items pushed so far are out.
  virtual void fail(tavix::ErrorCode code, std::string message) = 0;
  // Runs `fire` once the peer's clock has moved on by `delay_ms`, unless the stream has closed.
  virtual void after(std::uint64_t delay_ms, std::function<void()> fire) = 0;
  // Runs `release` once when the stream closes (or at once if it already has): for subscriptions
  // and whatever else the feed holds.
  virtual void on_close(std::function<void()> release) = 0;
  [[nodiscard]] virtual bool closed() const = 0;
};

// Starts a feed on its open stream. The stream may be kept (in timers, subscriptions) until it closes.
using Feed = std::function<void(const std::shared_ptr<FeedStream>& stream)>;

}  // namespace peer::service
