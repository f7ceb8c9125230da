#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

// The peer's clock: the system time, moved or fixed by the control surface, and timers that fire when
// the clock reaches their deadline. A test that moves the clock past a timer's deadline fires it at
// once; a fixed clock holds every later timer until it is moved.
namespace peer::app {

class Clock {
 public:
  using TimerId = std::uint64_t;

  Clock() = default;
  ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  [[nodiscard]] std::int64_t now_ms() const;
  // The system time moved by offset_ms, or a clock fixed at fixed_ms; timers now due fire soon after.
  void set(std::int64_t offset_ms, std::optional<std::int64_t> fixed_ms);
  void restore() { set(0, std::nullopt); }

  // Runs `fire` on the executor once the clock reads deadline_ms or later (soon, when it already does);
  // never from inside this call.
  TimerId at(const boost::asio::any_io_executor& executor, std::int64_t deadline_ms,
             std::function<void()> fire);
  // A cancelled timer never fires; an unknown or fired id is ignored.
  void cancel(TimerId id);
  [[nodiscard]] std::size_t pending() const { return timers_.size(); }

 private:
  struct Timer {
    std::int64_t deadline_ms = 0;
    std::function<void()> fire;
    std::unique_ptr<boost::asio::steady_timer> wait;
  };

  void arm(TimerId id, Timer& timer);

  std::int64_t offset_ms_ = 0;
  std::optional<std::int64_t> fixed_ms_;
  std::map<TimerId, Timer> timers_;
  TimerId next_id_ = 1;
};

}  // namespace peer::app
